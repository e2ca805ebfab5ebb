#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "utils/json_value.h"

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

// Replaces the whole content of a small record file. The bytes go to a staged file
// in its folder (StagedFile) that takes the record's name only once complete and
// flushed, so a crash or a full disk mid-write leaves the old file in place; a
// symbolic link in place of the file is replaced, never written through. Raises
// toolkit::Error on failure, also when the folder's flush for the rename fails.
void writeRecordFile(const QString& path, const QByteArray& bytes);

// A record file as its reader found it: its JSON object, or none when the file is
// missing or damaged (not readable through the door within cap, not JSON, not an
// object). A reader that drops part of the object counts the file damaged too.
struct RecordDocument {
    std::optional<ordered_json> object;
    bool damaged = false;
};
RecordDocument readRecordDocument(const QString& path, qint64 cap);

// A record read as damaged is kept under its name with this added when a new one
// replaces it, so what it held can still be looked at.
inline const QString damagedSuffix = QStringLiteral(".damaged");

// The cap as the log shows it ("16 MiB").
QString capText(qint64 cap);
// The log's line for the damaged record at path that now lies at aside.
QString keptAsideText(const QString& path, const QString& aside);

// Readies the local record at path for a new content of size bytes: past cap its
// reader would take it for damaged, so it is refused; a file that read as damaged is
// moved aside first (replacing one set aside before), and then the line for the log
// comes back: it may run off the loop. Raises toolkit::Error when the record may not
// be written.
std::optional<QString> makeWayForRecord(const QString& path, qint64 size, qint64 cap, bool damaged);

}  // namespace quenmar
