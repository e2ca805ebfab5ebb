#include "usb/volume_watcher.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "usb/volume_backend.h"

namespace updater {
namespace {

constexpr int kMountEvent = 1;
constexpr int kUnmountEvent = 0;

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

VolumeWatcher::VolumeWatcher(const VolumeBackend& backend, std::function<void(int)> onEvent)
    : backend_(backend), onEvent_(std::move(onEvent)) {
    // Without a way to wake the thread it could never be stopped.
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    changeSignal_ = backend.OpenChangeSignal();
    // Listed before the thread runs, so that a change right after starting is reported.
    known_ = backend_.List();
    thread_ = std::thread([this] { Run(); });
}

VolumeWatcher::~VolumeWatcher() {
    const char stop = 0;
    while (::write(wakePipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    for (int fd : {changeSignal_, wakePipe_[0], wakePipe_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

void VolumeWatcher::Run() {
    const int timeout = static_cast<int>(backend_.RescanInterval().count());
    while (true) {
        pollfd fds[] = {{wakePipe_[0], POLLIN, 0}, {changeSignal_, POLLPRI, 0}};
        if (::poll(fds, changeSignal_ >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR) return;
        if (fds[0].revents != 0) return;
        Report(backend_.List());
    }
}

void VolumeWatcher::Report(const std::vector<std::string>& now) {
    for (const auto& volume : known_) {
        if (!Contains(now, volume)) onEvent_(kUnmountEvent);
    }
    for (const auto& volume : now) {
        if (!Contains(known_, volume)) onEvent_(kMountEvent);
    }
    known_ = now;
}

}  // namespace updater
