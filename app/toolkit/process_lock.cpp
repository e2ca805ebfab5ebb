#include "toolkit/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace toolkit {

namespace {

// The file a take opened, if the name still leads to it: a holder that let go removed
// the file after this opened it, and a lock on that file locks nothing.
bool stillNamed(int file, const QByteArray& name) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(file, &opened) == 0 && ::lstat(name.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

ProcessLock::ProcessLock(QString path) : path_(std::move(path)) {}

ProcessLock::~ProcessLock() { release(); }

ProcessLock::Outcome ProcessLock::take() {
    if (isTaken())
        return Outcome::taken;
    const QByteArray name = QFile::encodeName(path_);
    // A few times: each retry follows a holder that let go meanwhile.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Never through a link, and never waiting on a FIFO.
        const int file = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (file < 0)
            return fail(errno);
        struct stat info {};
        if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(file);
            return fail(EINVAL);
        }
        if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(file);
            return error == EWOULDBLOCK ? Outcome::held : fail(error);
        }
        if (!stillNamed(file, name)) {
            ::close(file);
            continue;
        }
        // Also tells whether the folder takes a byte: a full one does not.
        const QByteArray id = QByteArray::number(::getpid()) + '\n';
        errno = 0;
        if (::ftruncate(file, 0) != 0 || ::pwrite(file, id.constData(), size_t(id.size()), 0) != id.size()) {
            // Short of an error, a short write says the same.
            const int error = errno != 0 ? errno : ENOSPC;
            ::unlink(name.constData());
            ::close(file);
            return fail(error);
        }
        file_ = file;
        return Outcome::taken;
    }
    return Outcome::held;
}

void ProcessLock::release() {
    if (!isTaken())
        return;
    ::unlink(QFile::encodeName(path_).constData());
    ::close(file_);
    file_ = -1;
}

QString ProcessLock::errorString() const {
    if (error_ == EINVAL)
        return QStringLiteral("not a regular file");
    return QString::fromLocal8Bit(std::strerror(error_));
}

ProcessLock::Outcome ProcessLock::fail(int error) {
    error_ = error;
    return Outcome::failed;
}

}  // namespace toolkit
