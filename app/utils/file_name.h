#pragma once

#include <QString>
#include <optional>

namespace quenmar {

// The most UTF-8 bytes of a file name on a volume: 255 less the 11 that the hidden
// name a file is first written under adds to it (see volume_writer.cpp).
inline constexpr qsizetype kMostFileNameBytes = 255 - 11;

// Whether a name that a server handed out may name a file in a folder of a device
// volume: one path component (not empty, ".", "..") of at most kMostFileNameBytes
// without a character that FAT volumes refuse (control characters and
// " * / : < > ? \ |). Anything else could leave the folder or fail to be written.
bool isSafeFileName(const QString& name);

// The name with every character that FAT volumes refuse replaced by "_"; null when
// that leaves no single path component (an empty name, "." or "..") or the name
// is too long.
std::optional<QString> toSafeFileName(const QString& name);

// Whether path is folder or lies inside it, compared as written (resolve both first
// where links matter).
bool isInsideFolder(const QString& path, const QString& folder);

}  // namespace quenmar
