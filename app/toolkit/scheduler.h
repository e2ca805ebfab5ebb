#pragma once

#include <QCoroTask>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace toolkit {

using Duration = std::chrono::milliseconds;

namespace detail {
struct TimerState;
}

// Handle of a scheduled callback. Move-only; destroying it cancels the callback,
// so an object that owns its timers never gets called after it is gone.
class Timer {
public:
    Timer() = default;
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept;
    ~Timer();

    void cancel();
    bool isActive() const;

private:
    friend class Scheduler;
    explicit Timer(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::TimerState> state_;
};

// Every timer and delay of the application goes through here. In production the
// callbacks run on the Qt event loop; tests switch to a manual clock and move time
// forward themselves, while the real loop still carries network traffic.
// Callbacks run in the error zone.
class Scheduler {
public:
    static Scheduler& instance();

    Timer periodic(Duration interval, std::function<void()> tick);
    Timer singleShot(Duration after, std::function<void()> fire);

    // Suspends the awaiting coroutine for the given time.
    QCoro::Task<> delay(Duration duration);

    void useManualClock();
    void useRealClock();
    bool isManual() const { return manual_; }

    // Time since the scheduler started (real) or the manual clock's reading.
    Duration now() const;

    // Manual clock only: moves time forward, firing every timer that falls due, in
    // time order (a periodic timer as often as its interval fits).
    void advance(Duration by);
    // Manual clock only: when the next active timer falls due, if any.
    std::optional<Duration> nextDue() const;

private:
    Scheduler();
    Timer schedule(Duration after, Duration interval, bool periodic, std::function<void()> callback);
    void startRealTimer(const std::shared_ptr<detail::TimerState>& state);
    static void fire(const std::shared_ptr<detail::TimerState>& state);

    bool manual_ = false;
    Duration manualNow_{0};
    std::uint64_t nextSequence_ = 0;
    std::vector<std::weak_ptr<detail::TimerState>> manualTimers_;
};

}  // namespace toolkit
