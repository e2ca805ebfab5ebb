#pragma once

#include <QString>
#include <optional>

namespace quenmar {

// The whole content of a small file on a device volume, as UTF-8 text; null when
// there is no such file. A file that cannot be read (a link, no regular file, more
// than cap bytes: see readVolumeFile), or whose text is not valid UTF-8, raises an
// error.
std::optional<QString> readDeviceTextFile(const QString& path, qint64 cap);

}  // namespace quenmar
