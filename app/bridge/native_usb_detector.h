#pragma once

#include <QCoroTask>
#include <QStringList>
#include <functional>

#include "bridge/native_types.h"
#include "toolkit/scheduler.h"

namespace quenmar {

// The volume watcher of the native library. One native watcher serves the whole
// process; an instance with a callback polls it once a second, and every mount or
// unmount event hands the current removable volumes to that callback.
class NativeUsbDetector {
public:
    using Callback = std::function<void(const QStringList& drives, int repeat)>;

    explicit NativeUsbDetector(Callback callback = nullptr);

    // Replaces the process-wide callback and (re)starts this instance's poll.
    void setCallback(Callback callback);
    // Makes the native watcher listen for mount and unmount events.
    void start();
    int count();
    // The root paths of the mounted removable volumes, in the library's order.
    QStringList getDrives();
    // Unmounts and ejects the volume at path, in the volume's queue: the system
    // writes back what the volume still holds first, seconds on a slow one.
    QCoro::Task<bool> unmount(QString path);

    // Destroys the process's native watcher and forgets the callback, so that the next
    // instance creates a new watcher with the back end the environment names then (tests).
    static void reset();

private:
    // Runs inside usb_process, below the native library: nothing may unwind from here.
    static void nativeCallback(int event) noexcept;

    static CUsbDetector* _self;
    static Callback _callback;

    toolkit::Timer pollTimer_;
};

}  // namespace quenmar
