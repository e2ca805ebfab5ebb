#include "utils/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "toolkit/error.h"
#include "utils/file_descriptor.h"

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
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0 || file.close() != 0 ||
        ::rename(native(temporary).constData(), native(path).constData()) != 0) {
        const int error = errno;
        ::unlink(native(temporary).constData());
        fail(path, error);
    }
}

}  // namespace quenmar
