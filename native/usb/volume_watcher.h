#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.h"

namespace updater {

class VolumeBackend;

// Watches a back end's volumes on a thread of its own: wakes on the back end's change
// signal or after its rescan interval, lists the volumes again and reports each one that
// went (0) and then each one that came (1). Stops and joins when destroyed.
class VolumeWatcher {
public:
    VolumeWatcher(const VolumeBackend& backend, std::function<void(int)> onEvent);
    ~VolumeWatcher();
    VolumeWatcher(const VolumeWatcher&) = delete;
    VolumeWatcher& operator=(const VolumeWatcher&) = delete;

private:
    void Run();
    // False when the watcher is stopped meanwhile.
    bool PauseUnlessStopped(std::chrono::milliseconds pause);
    void Report(const std::vector<std::string>& now);

    const VolumeBackend& backend_;
    std::function<void(int)> onEvent_;
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    UniqueFd changeSignal_;
    std::vector<std::string> known_;
    std::mutex stopMutex_;
    std::condition_variable stopRequested_;
    bool stopping_ = false;
    std::thread thread_;  // last: started once everything it reads is in place
};

}  // namespace updater
