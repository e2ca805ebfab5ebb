#include "utils/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "toolkit/error.h"
#include "utils/device_flush.h"
#include "utils/file_descriptor.h"
#include "utils/json_reader.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void fail(const QString& path, int error) {
    throw toolkit::Error(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// A fresh hidden file beside path, opened for writing; O_EXCL and O_NOFOLLOW never
// open what was there before.
std::pair<QString, FileDescriptor> createBeside(const QString& path) {
    const QFileInfo info(path);
    int error = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString tag = QString::number(QRandomGenerator::global()->generate(), 16);
        QString temporary = info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') + tag);
        FileDescriptor file(
            ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.isOpen())
            return {std::move(temporary), std::move(file)};
        error = errno;
        if (error != EEXIST)
            break;
    }
    fail(path, error);
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

}  // namespace

void writeRecordFile(const QString& path, const QByteArray& bytes) {
    auto [temporary, file] = createBeside(path);
    // The rename replaces whatever the name holds, a link too, and follows nothing.
    int error = 0;
    if (!writeAll(file.get(), bytes))
        error = errno;
    else if (const int flushed = flushDescriptor(file.get(), temporary))
        error = flushed;
    else if (file.close() != 0 || ::rename(native(temporary).constData(), native(path).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(native(temporary).constData());
        fail(path, error);
    }
    // The new name is lost at a power cut until the folder is flushed too.
    if (const int flushed = flushFolder(QFileInfo(path).path()))
        fail(path, flushed);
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
