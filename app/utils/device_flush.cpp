#include "utils/device_flush.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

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

int flushFileSystem(int descriptor, const QString& path) {
    if (const int error = askHook(path))
        return error;
    return ::syncfs(descriptor) == 0 ? 0 : errno;
}

void setFlushHook(FlushHook next) {
    const std::lock_guard lock(hookMutex);
    hook = std::move(next);
}

}  // namespace quenmar
