#pragma once

#include <QString>
#include <optional>

namespace quenmar {

// Whether a name that a server handed out may name a file in a folder of a device
// volume: one path component (not empty, ".", "..") without a character that FAT
// volumes refuse (control characters and " * / : < > ? \ |). Anything else could
// leave the folder or fail to be written.
bool isSafeFileName(const QString& name);

// The name with every character that FAT volumes refuse replaced by "_"; null when
// that leaves no single path component (an empty name, "." or "..").
std::optional<QString> toSafeFileName(const QString& name);

}  // namespace quenmar
