#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace toolkit {

// The queue of one device's volume: the work that waits on that device runs on a few
// threads of the queue's own, so a device that stops answering holds only its own
// work. Threads are made when work comes and end once none is left, so a volume that
// is gone keeps none; they are never waited for, since the exit must not wait for a
// device that does not answer.
class DeviceQueue : public std::enable_shared_from_this<DeviceQueue> {
public:
    // The queue of the volume at root, as the caller names it: nothing asks the device
    // (a stat on a hung volume would hang the loop). Everything that names the same
    // root while work of it is queued or running shares one queue. On the loop only.
    static std::shared_ptr<DeviceQueue> of(const QString& root);

    // Runs job on a thread of the queue, after the jobs started before it have begun.
    // job must not raise.
    void start(std::function<void()> job);

private:
    // What each thread runs: the waiting jobs, until there are none.
    static void serve(std::shared_ptr<DeviceQueue> queue);

    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
    int threads_ = 0;
};

}  // namespace toolkit
