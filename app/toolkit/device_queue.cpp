#include "toolkit/device_queue.h"

#include <QDir>
#include <QHash>
#include <thread>

namespace toolkit {

namespace {

// A read or a sweep's listing goes on beside a long flush of the same device. No
// thread is kept for the unmount: an eject asks for it only once no file of the
// volume is held, and all work on a volume holds the file it waits on, so an unmount
// never waits here behind that volume's flush (and that of a hung device would hang
// as well).
constexpr int kThreadsPerVolume = 2;

}  // namespace

std::shared_ptr<DeviceQueue> DeviceQueue::of(const QString& root) {
    // Weak: a queue lives as long as its jobs and threads do.
    static QHash<QString, std::weak_ptr<DeviceQueue>> queues;
    const QString name = QDir::cleanPath(root);
    if (auto queue = queues.value(name).lock())
        return queue;
    // Those of volumes whose work has ended go before one more comes: the table holds
    // no more than the volumes with work under way and those that ended since.
    queues.removeIf([](const auto& entry) { return entry.value().expired(); });
    auto queue = std::make_shared<DeviceQueue>();
    queues.insert(name, queue);
    return queue;
}

void DeviceQueue::start(std::function<void()> job) {
    const std::lock_guard lock(mutex_);
    if (threads_ < kThreadsPerVolume) {
        // Made before the job is queued: when it cannot be, the job is not left behind.
        std::thread(&DeviceQueue::serve, shared_from_this()).detach();
        ++threads_;
    }
    waiting_.push_back(std::move(job));
}

void DeviceQueue::serve(std::shared_ptr<DeviceQueue> queue) {
    for (;;) {
        std::function<void()> job;
        {
            const std::lock_guard lock(queue->mutex_);
            if (queue->waiting_.empty()) {
                --queue->threads_;
                return;
            }
            job = std::move(queue->waiting_.front());
            queue->waiting_.pop_front();
        }
        job();
    }
}

}  // namespace toolkit
