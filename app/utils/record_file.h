#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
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

// Replaces the whole content of a small file of the application's folder through a
// staged file beside it (StagedFile) that takes its name only once complete and
// flushed with its folder, so a crash or a full disk mid-write leaves the old file
// in place; a symbolic link in place of the file is replaced, never written
// through. Raises toolkit::Error on failure.
void writeRecordFile(const QString& path, const QByteArray& bytes);

// A record file as its writer takes it: where it lies, its folder resolved; the
// most its reader takes; and the words that begin the error refusing a content
// past that ("settings.json not written").
struct RecordPlace {
    QString path;
    qint64 cap;
    QString refusal;
};
// The record at path in the application's folder.
RecordPlace localRecord(const QString& path, qint64 cap);

// Replaces the whole content of a record with bytes: past the cap its reader would
// take it for damaged, so it is refused; a file that read as damaged is moved aside
// first, under its name with damagedSuffix (replacing one set aside before); then
// the bytes go in as writeRecordFile writes them. Gives the lines for the log (a file kept aside), which it leaves
// to the caller: it blocks on the disk, so runs off the loop (a volume's record in
// its queue). Raises toolkit::Error when the record is not written.
QStringList writeRecord(const RecordPlace& place, const QByteArray& bytes, bool damaged);

// What a write of a record did, for the log, which is the loop's: its lines, and the
// error's text when it could not write.
struct RecordWritten {
    QStringList notes;
    std::optional<QString> error;

    // Logs both; whether it wrote.
    bool logged() const;
};
// Runs write, which gives its lines or raises; it may run off the loop.
RecordWritten tryRecordWrite(const std::function<QStringList()>& write);

// A record file as its reader found it: its JSON object, or none when the file is
// missing or damaged (not readable through the door within cap, not JSON, not an
// object). A reader that drops part of the object counts the file damaged too.
struct RecordDocument {
    std::optional<ordered_json> object;
    bool damaged = false;
};
RecordDocument readRecordDocument(const QString& path, qint64 cap);

// The record at path as Record::fromJson reads its object (null when the file is
// missing or damaged), damaged too when the file did not read whole.
template <typename Record>
Record readRecord(const QString& path, qint64 cap) {
    const RecordDocument document = readRecordDocument(path, cap);
    Record record = Record::fromJson(document.object ? &*document.object : nullptr);
    record.damaged = record.damaged || document.damaged;
    return record;
}

// A record read as damaged is kept under its name with this added when a new one
// replaces it, so what it held can still be looked at.
inline const QString damagedSuffix = QStringLiteral(".damaged");

// The cap as the log shows it ("16 MiB").
QString capText(qint64 cap);

}  // namespace quenmar
