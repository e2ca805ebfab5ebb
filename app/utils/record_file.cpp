/*
 * Writes and reads the application's JSON record files. writeRecord enforces the cap, renames a
 * damaged file aside, then replaces the content through a StagedFile. tryRecordWrite turns any
 * raised error into text, and RecordWritten::logged later logs the notes and the error. Reading
 * goes through readVolumeFile and readJson. A missing file reports no object; an unreadable file,
 * non-JSON text or a non-object reports damaged.
 */
#include "utils/record_file.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>

#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "utils/json_reader.h"
#include "utils/log.h"
#include "utils/staged_file.h"
#include "utils/system_error.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void fail(const QString& path, int error) {
    throw toolkit::Error(QStringLiteral("Cannot write %1: %2").arg(path, systemErrorText(error)));
}

// Moves the damaged record at path aside; the line for the log when there was one.
QStringList keepAside(const QString& path) {
    const QString aside = path + damagedSuffix;
    // rename replaces an older file kept aside under the same name. ENOENT means the record is
    // already gone, so nothing is kept and no line is given.
    if (::rename(native(path).constData(), native(aside).constData()) == 0)
        return {QStringLiteral("%1 was damaged: kept as %2").arg(path, QFileInfo(aside).fileName())};
    if (errno != ENOENT)
        fail(aside, errno);
    return {};
}

}  // namespace

void writeRecordFile(const QString& path, const QByteArray& bytes) {
    int error = 0;
    const std::unique_ptr<StagedFile> file = StagedFile::create(path, 0666, error);
    if (!file)
        fail(path, error);
    // write gives 0 on success and otherwise an error number, which fail turns into text.
    if (const int written = file->write(bytes))
        fail(path, written);
    // The rename replaces whatever the name holds, a link too, and follows nothing.
    if (const std::optional<PlacingFailure> failure = file->commit())
        fail(path, failure->error);
}

RecordPlace localRecord(const QString& path, qint64 cap) {
    return {path, cap, QStringLiteral("%1 not written").arg(QFileInfo(path).fileName())};
}

QStringList writeRecord(const RecordPlace& place, const QByteArray& bytes, bool damaged) {
    // Checked before anything is moved or written, so refused content leaves both the current file
    // and any damaged one untouched.
    if (bytes.size() > place.cap)
        throw toolkit::Error(QStringLiteral("%1: %2 bytes would pass its cap of %3")
                                 .arg(place.refusal, QString::number(bytes.size()), capText(place.cap)));
    // The move comes first so the staged file's rename does not overwrite the damaged content.
    QStringList notes = damaged ? keepAside(place.path) : QStringList();
    writeRecordFile(place.path, bytes);
    return notes;
}

bool RecordWritten::logged() const {
    for (const QString& note : notes)
        logUpdaters(note);
    if (error)
        logUpdaters(*error);
    return !error;
}

RecordWritten tryRecordWrite(const std::function<QStringList()>& write) {
    try {
        return {write(), std::nullopt};
    } catch (...) {
        return {{}, toolkit::describeError(std::current_exception()).text};
    }
}

RecordDocument readRecordDocument(const QString& path, qint64 cap) {
    const VolumeFileContent content = readVolumeFile(path, cap);
    // A missing file is not damaged: no object, and damaged stays false.
    if (content.status == VolumeFileContent::Status::missing)
        return {};
    std::optional<ordered_json> json;
    // Any other status leaves json empty, so the file counts as damaged.
    if (content.status == VolumeFileContent::Status::read)
        json = readJson(content.bytes);
    if (!json || !json->is_object())
        return {std::nullopt, true};
    return {std::move(json), false};
}

// C locale, IEC units and no decimals: 16 << 20 shows as "16 MiB".
QString capText(qint64 cap) { return QLocale::c().formattedDataSize(cap, 0, QLocale::DataSizeIecFormat); }

}  // namespace quenmar
