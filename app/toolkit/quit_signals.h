#pragma once

#include <signal.h>

#include <functional>
#include <iterator>
#include <memory>

class QSocketNotifier;

namespace toolkit {

// SIGTERM, SIGINT and SIGHUP run quit on the loop instead of ending the process on
// the spot, so that a desktop's log-out or a service manager ends it as the menu
// does: what is held in memory is written first. A second of them once the first
// came ends the process at once with the signal's own action, in case the quit
// hangs. The handlers are the process's: one of these at a time; the earlier
// actions come back when it goes.
class QuitSignals {
public:
    explicit QuitSignals(std::function<void()> quit);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    void onWoken();

    std::function<void()> quit_;
    // A handler may safely do little more than write to a pipe; the loop reads it.
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> woken_;
    struct sigaction earlier_[std::size(kSignals)] = {};
};

}  // namespace toolkit
