/*
 * Runs a thread that polls a self-pipe, plus the back end's change signal when it has one, using
 * the rescan interval as timeout. Every wake-up other than a stop lists the volumes again, and
 * Report compares that list with the previous one to emit unmount and mount events. The destructor
 * sets stopping_ for the timed wait of the failure path, writes to the pipe for the poll, and then
 * joins. The constructor fills every member before it starts the thread.
 */
#include "usb/volume_watcher.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
    int wakePipe[2];
    // O_CLOEXEC keeps both pipe ends out of any program started through exec.
    if (::pipe2(wakePipe, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    wakeRead_ = UniqueFd(wakePipe[0]);
    wakeWrite_ = UniqueFd(wakePipe[1]);
    // A -1 from the back end means there is no signal, and Run then polls only the pipe.
    changeSignal_ = UniqueFd(backend.OpenChangeSignal());
    // Listed before the thread runs, so that a change right after starting is reported.
    known_ = backend_.List();
    thread_ = std::thread([this] { Run(); });
}

VolumeWatcher::~VolumeWatcher() {
    {
        const std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
    }
    stopRequested_.notify_all();
    const char stop = 0;
    // Retried on EINTR. One byte is enough, because Run returns at the first readiness of the pipe
    // and never reads it.
    while (::write(wakeWrite_.Get(), &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void VolumeWatcher::Run() {
    const auto interval = backend_.RescanInterval();
    bool failing = false;
    while (true) {
        pollfd fds[] = {{wakeRead_.Get(), POLLIN, 0}, {changeSignal_.Get(), POLLPRI, 0}};
        // Without a change signal only the first pollfd is passed. A timeout returns 0 and, like
        // POLLPRI, falls through to a rescan.
        const int ready = ::poll(fds, changeSignal_.Get() >= 0 ? 2 : 1, static_cast<int>(interval.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            // Out of memory or a lowered descriptor limit passes: rescan at the interval
            // meanwhile, and say so once per run of failures.
            if (!failing) {
                char buffer[128];
                std::fprintf(stderr, "Volume watcher: poll failed (%s), retrying\n",
                             ::strerror_r(errno, buffer, sizeof buffer));
            }
            failing = true;
            if (!PauseUnlessStopped(interval))
                return;
        } else {
            failing = false;
            // Any readiness of the wake pipe, hang-up or error included, ends the thread.
            if (fds[0].revents != 0)
                return;
        }
        // Reached after a timeout, after a change signal, or after a pause that followed a failed
        // poll.
        Report(backend_.List());
    }
}

bool VolumeWatcher::PauseUnlessStopped(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> lock(stopMutex_);
    // With a predicate, wait_for returns true as soon as stopping_ is set, so the result is
    // negated: true means the whole pause passed.
    return !stopRequested_.wait_for(lock, pause, [this] { return stopping_; });
}

void VolumeWatcher::Report(const std::vector<std::string>& now) {
    // All unmounts are reported before any mount: known {a, b} and now {b, c} give 0 and then 1. A
    // path listed twice gives one event per occurrence.
    for (const auto& volume : known_) {
        if (!Contains(now, volume))
            onEvent_(kUnmountEvent);
    }
    for (const auto& volume : now) {
        if (!Contains(known_, volume))
            onEvent_(kMountEvent);
    }
    known_ = now;
}

}  // namespace updater
