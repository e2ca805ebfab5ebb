#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "usb/volume_backend.h"

namespace updater {

// Lists, watches and ejects removable volumes for App. Mount (1) and unmount (0) events are
// queued by the process-wide watcher thread and delivered by ProcessQueue on the caller's thread.
class UsbDetect {
public:
    using Callback = void (*)(int event);

    explicit UsbDetect(std::unique_ptr<VolumeBackend> backend);
    ~UsbDetect();
    UsbDetect(const UsbDetect&) = delete;
    UsbDetect& operator=(const UsbDetect&) = delete;

    // One watcher per process: the first handle that starts receives the events; Stop, or
    // destroying any handle, ends it.
    void Start();
    void Stop();

    // Events that arrive while no callback is set are dropped.
    void SetCallback(Callback callback);
    // Calls back with the queued events, without holding the queue's lock: a callback may
    // stop the watcher or process again, and the watcher keeps queueing meanwhile.
    void ProcessQueue();

    int Count();
    // Null outside the last Count.
    const char* Get(int index) const;
    // Uses only the back end, which keeps no state: App calls it from a thread of its
    // own, beside the listing and the events, since an unmount waits for the device.
    bool Unmount(const char* path) const;

private:
    void Enqueue(int event);

    std::unique_ptr<VolumeBackend> backend_;
    std::vector<std::string> volumes_;
    Callback callback_ = nullptr;
    std::vector<std::pair<Callback, int>> queue_;
    std::mutex mutex_;
};

}  // namespace updater
