#pragma once

#include <QString>
#include <cstring>

namespace quenmar {

// The system's text for an error number (errno).
inline QString systemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace quenmar
