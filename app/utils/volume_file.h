#pragma once

#include <QByteArray>
#include <QString>

#include "utils/file_descriptor.h"

namespace quenmar {

// What reading one file of a device volume gave.
struct VolumeFileContent {
    enum class Status { read, missing, unreadable };
    Status status;
    QByteArray bytes;  // set when read
};

// The most a volume file of each format may hold; a larger one is unreadable.
namespace volume_caps {
inline constexpr qint64 tavriNav = qint64(1) << 20;
inline constexpr qint64 credential = qint64(64) << 10;  // the device key and the credential
inline constexpr qint64 text = qint64(16) << 10;        // info.txt, deviceInfo.fcf: read within one turn
inline constexpr qint64 xml = qint64(4) << 20;          // the Drovo settings file
inline constexpr qint64 archive = qint64(256) << 20;    // a legacy airport archive
inline constexpr qint64 record = qint64(4) << 20;       // a sync record ("sync.json")
inline constexpr qint64 flight = qint64(64) << 20;      // a flight log, sent whole in one request
}  // namespace volume_caps

// Opens without following a final symbolic link and without blocking, requires a
// regular file and reads at most cap bytes: a larger file, a FIFO, a device or a
// link are unreadable, like a file that fails to read. A volume is outside input,
// so nothing on it may hang the event loop or fill the memory.
VolumeFileContent readVolumeFile(const QString& path, qint64 cap);

// The same door for a file read block by block: the descriptor is open when the
// status is read. The file may still grow after the check: count what is read.
struct OpenedVolumeFile {
    VolumeFileContent::Status status;
    FileDescriptor file;
    qint64 size = 0;  // as the file stood when opened
};
OpenedVolumeFile openVolumeFile(const QString& path, qint64 cap);

}  // namespace quenmar
