#pragma once

#include <QString>

namespace quenmar {

// Whether an address that a server handed out may be used for downloads or be
// opened in the browser: https, or plain http on loopback only.
bool isAcceptedWebAddress(const QString& text);

}  // namespace quenmar
