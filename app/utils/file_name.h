#pragma once

#include <QString>

namespace quenmar {

// Whether a name that a server handed out may name a file in a folder of a device
// volume: one path component (not empty, ".", "..") without a character that FAT
// volumes refuse (control characters and " * / : < > ? \ |). Anything else could
// leave the folder or fail to be written.
bool isSafeFileName(const QString& name);

}  // namespace quenmar
