#pragma once

#include <QByteArray>
#include <QString>

namespace quenmar {

// The most each local record may hold; a larger one reads as a damaged file.
namespace record_caps {
inline constexpr qint64 configuration = qint64(1) << 20;   // settings.json, servers.json
inline constexpr qint64 authority = qint64(1) << 20;       // the ca_certificate servers.json names: plenty for a bundle
inline constexpr qint64 uploadHistory = qint64(16) << 20;  // Hist.json
// main.log as it is read back: far more than one run logs after the start's rotation.
inline constexpr qint64 log = qint64(64) << 20;
}  // namespace record_caps

// The local records are read through readVolumeFile: the application's folder is
// outside input too, so a link, a FIFO or a file past its cap is unreadable.

// Replaces the whole content of a small record file. The bytes go to a temporary
// file in its folder that is renamed over it only once complete, so a crash or a
// full disk mid-write leaves the old file in place; a symbolic link in place of the
// file is replaced, never written through. Raises toolkit::Error on failure.
void writeRecordFile(const QString& path, const QByteArray& bytes);

}  // namespace quenmar
