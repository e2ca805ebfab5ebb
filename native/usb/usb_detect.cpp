/*
 * Backs the C API with a volume list and an event queue. One process-wide VolumeWatcher, guarded
 * by observerMutex, calls Enqueue from its own thread. Enqueue pairs each event with the callback
 * set at that moment, and ProcessQueue later delivers the pairs on the caller's thread. Count
 * refreshes the cached list that Get indexes into.
 */
#include "usb/usb_detect.h"

#include "usb/volume_watcher.h"

namespace updater {
namespace {

std::mutex observerMutex;
std::unique_ptr<VolumeWatcher> observer;

}  // namespace

UsbDetect::UsbDetect(std::unique_ptr<VolumeBackend> backend) : backend_(std::move(backend)) {}

UsbDetect::~UsbDetect() { Stop(); }

void UsbDetect::Start() {
    const std::lock_guard<std::mutex> lock(observerMutex);
    if (!observer)
        observer = std::make_unique<VolumeWatcher>(*backend_, [this](int event) { Enqueue(event); });
}

void UsbDetect::Stop() {
    const std::lock_guard<std::mutex> lock(observerMutex);
    observer.reset();
}

void UsbDetect::SetCallback(Callback callback) {
    const std::lock_guard<std::mutex> lock(mutex_);
    callback_ = callback;
}

void UsbDetect::Enqueue(int event) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (callback_ != nullptr)
        queue_.emplace_back(callback_, event);
}

void UsbDetect::ProcessQueue() {
    std::vector<std::pair<Callback, int>> events;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Takes the whole queue and leaves an empty one under the lock.
        events = std::exchange(queue_, {});
    }
    for (const auto& [callback, event] : events) {
        if (callback != nullptr)
            callback(event);
    }
}

int UsbDetect::Count() {
    // Get hands out pointers into this vector, so they stay valid only until the next Count.
    volumes_ = backend_->List();
    return static_cast<int>(volumes_.size());
}

const char* UsbDetect::Get(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= volumes_.size())
        return nullptr;
    return volumes_[static_cast<std::size_t>(index)].c_str();
}

bool UsbDetect::Unmount(const char* path) const { return path != nullptr && backend_->Eject(path); }

}  // namespace updater
