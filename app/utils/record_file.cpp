#include "utils/record_file.h"

#include <unistd.h>

#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <cstring>

#include "toolkit/error.h"
#include "utils/json_reader.h"
#include "utils/staged_file.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void fail(const QString& path, int error) {
    throw toolkit::Error(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace

void writeRecordFile(const QString& path, const QByteArray& bytes) {
    int error = 0;
    const std::unique_ptr<StagedFile> file = StagedFile::create(path, 0666, error);
    if (!file)
        fail(path, error);
    if (const int written = file->write(bytes))
        fail(path, written);
    // The rename replaces whatever the name holds, a link too, and follows nothing.
    if (const std::optional<PlacingFailure> failure = file->commit())
        fail(path, failure->error);
}

RecordDocument readRecordDocument(const QString& path, qint64 cap) {
    const VolumeFileContent content = readVolumeFile(path, cap);
    if (content.status == VolumeFileContent::Status::missing)
        return {};
    std::optional<ordered_json> json;
    if (content.status == VolumeFileContent::Status::read)
        json = readJson(content.bytes);
    if (!json || !json->is_object())
        return {std::nullopt, true};
    return {std::move(json), false};
}

QString capText(qint64 cap) { return QLocale::c().formattedDataSize(cap, 0, QLocale::DataSizeIecFormat); }

QString keptAsideText(const QString& path, const QString& aside) {
    return QStringLiteral("%1 was damaged: kept as %2").arg(path, QFileInfo(aside).fileName());
}

std::optional<QString> makeWayForRecord(const QString& path, qint64 size, qint64 cap, bool damaged) {
    const QString name = QFileInfo(path).fileName();
    if (size > cap)
        throw toolkit::Error(
            QStringLiteral("%1 not written: %2 bytes would pass its cap of %3").arg(name).arg(size).arg(capText(cap)));
    if (!damaged)
        return std::nullopt;
    const QString aside = path + damagedSuffix;
    if (::rename(native(path).constData(), native(aside).constData()) == 0)
        return keptAsideText(path, aside);
    if (errno != ENOENT)
        fail(aside, errno);
    return std::nullopt;
}

}  // namespace quenmar
