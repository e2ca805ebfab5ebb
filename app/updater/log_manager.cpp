#include "updater/log_manager.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "utils/record_file.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

}  // namespace

LogManager::LogManager(QString file, Clock clock) : file_(std::move(file)), clock_(std::move(clock)) {
    const QString folder = QFileInfo(file_).absolutePath();
    if (!QDir().mkpath(folder)) {
        toStandardError_ = true;
        std::fprintf(stderr, "Could not create the log folder %s; the log goes to standard error\n",
                     qUtf8Printable(folder));
        return;
    }
    rotate();
}

QString LogManager::rotatedName() const {
    return file_ + QLatin1Char('.') + QString::number(clock_().toMSecsSinceEpoch());
}

void LogManager::rotate() {
    struct stat info {};
    if (::lstat(native(file_).constData(), &info) != 0)
        return;
    if (!S_ISREG(info.st_mode)) {
        moveAside();
        return;
    }
    if (info.st_size <= rotationSize)
        return;
    const QString rotated = rotatedName();
    // Only a complete copy lets the original go.
    if (QFile::copy(file_, rotated))
        QFile::remove(file_);
}

bool LogManager::moveAside() const {
    // The name itself moves, whatever it is: a link, a FIFO or a folder is neither
    // followed nor opened. An earlier file under the rotated name stays.
    return ::renameat2(AT_FDCWD, native(file_).constData(), AT_FDCWD, native(rotatedName()).constData(),
                       RENAME_NOREPLACE) == 0;
}

FileDescriptor LogManager::openForAppend(int* error) const {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        FileDescriptor out(::open(native(file_).constData(), flags, 0644));
        *error = out.isOpen() ? 0 : errno;
        struct stat info {};
        if (out.isOpen() && ::fstat(out.get(), &info) == 0 && S_ISREG(info.st_mode))
            return out;
        if (out.isOpen())
            *error = EINVAL;
        // Something other than a file took the name while the program ran: it goes
        // aside once and a new file takes its place.
        struct stat entry {};
        if (attempt > 0 || ::lstat(native(file_).constData(), &entry) != 0 || S_ISREG(entry.st_mode) || !moveAside())
            break;
    }
    return FileDescriptor();
}

void LogManager::write(const QString& line) {
    // Qt keeps milliseconds only, so the fraction always has three digits.
    const QString time = QLocale::c().toString(clock_(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    const QByteArray entry = (time + QStringLiteral(": ") + line + QLatin1Char('\n')).toUtf8();
    if (toStandardError_) {
        std::fwrite(entry.constData(), 1, static_cast<size_t>(entry.size()), stderr);
        return;
    }
    int error = 0;
    const FileDescriptor file = openForAppend(&error);
    QFile out;
    const bool appended = file.isOpen() && out.open(file.get(), QIODevice::WriteOnly | QIODevice::Append) &&
                          out.write(entry) == entry.size() && out.flush();
    // A folder that cannot take one line mostly cannot take the next either.
    const bool wasFailing = std::exchange(failing_, !appended);
    if (appended || wasFailing)
        return;
    std::fprintf(stderr, "Could not append to the log file %s: %s\n", qUtf8Printable(file_),
                 error == EINVAL ? "not a regular file"
                 : error         ? std::strerror(error)
                                 : qUtf8Printable(out.errorString()));
}

QString LogManager::content() const {
    const VolumeFileContent file = readVolumeFile(file_, record_caps::log);
    if (file.status != VolumeFileContent::Status::read)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.bytes);
    return decoder.hasError() ? QString() : text;
}

}  // namespace quenmar
