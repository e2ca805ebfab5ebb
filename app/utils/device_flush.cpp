#include "utils/device_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <mutex>

#include "utils/file_descriptor.h"

namespace quenmar {

namespace {

std::mutex hookMutex;
FlushHook hook;

// The hook's answer for path: 0 lets the flush go on.
int askHook(const QString& path) {
    FlushHook current;
    {
        const std::lock_guard lock(hookMutex);
        current = hook;
    }
    // Called outside the lock: a held flush must not hold the others or the setter.
    return current ? current(path) : 0;
}

}  // namespace

int flushDescriptor(int descriptor, const QString& path) {
    if (const int error = askHook(path))
        return error;
    return ::fsync(descriptor) == 0 ? 0 : errno;
}

int flushFolder(const QString& folder) {
    const FileDescriptor handle(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return handle.isOpen() ? flushDescriptor(handle.get(), folder) : errno;
}

int flushFileSystem(const QString& folder) {
    if (const int error = askHook(folder))
        return error;
    const FileDescriptor handle(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return handle.isOpen() && ::syncfs(handle.get()) == 0 ? 0 : errno;
}

void setFlushHook(FlushHook next) {
    const std::lock_guard lock(hookMutex);
    hook = std::move(next);
}

}  // namespace quenmar
