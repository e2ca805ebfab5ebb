#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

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
    void Report(const std::vector<std::string>& now);

    const VolumeBackend& backend_;
    std::function<void(int)> onEvent_;
    int changeSignal_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::vector<std::string> known_;
    std::thread thread_;
};

}  // namespace updater
