/*
 * Hands out Timer handles over a shared TimerState, running callbacks either on a QTimer or on a
 * manual clock that tests move forward. The Timer holds the only strong reference; the real
 * timer's slot and the manual list hold weak ones, so a dropped handle silently ends its callback.
 * Both clocks end in fire, which skips inactive states and runs the callback in the error zone.
 * advance picks due timers one at a time, so callbacks may schedule or cancel timers while it
 * runs.
 */
#include "toolkit/scheduler.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "toolkit/error.h"
#include "toolkit/error_zone.h"

namespace toolkit {

namespace detail {
// Under the manual clock due is an absolute reading; under the real clock it is only the delay
// before a single shot.
struct TimerState {
    std::function<void()> callback;
    Duration interval{0};
    bool periodic = false;
    bool active = true;
    Duration due{0};                 // manual clock
    std::uint64_t sequence = 0;      // keeps timers due at the same time in creation order
    std::unique_ptr<QTimer> qtimer;  // real clock
};
}  // namespace detail

namespace {
QElapsedTimer& realClock() {
    // Starts on first use; the Scheduler's constructor calls this, so real time counts from when
    // the scheduler was made.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}
}  // namespace

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        // The timer this handle held is cancelled before it takes the other's, as a destroyed
        // handle would cancel it.
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

Timer::~Timer() { cancel(); }

void Timer::cancel() {
    if (!state_)
        return;
    // Marked inactive before the reference goes, so a holder of another strong reference
    // (advance's next, a running fire) sees it as cancelled.
    state_->active = false;
    if (state_->qtimer)
        state_->qtimer->stop();
    state_.reset();
}

bool Timer::isActive() const { return state_ && state_->active; }

Scheduler::Scheduler() { realClock(); }

Scheduler& Scheduler::instance() {
    static Scheduler scheduler;
    return scheduler;
}

Timer Scheduler::periodic(Duration interval, std::function<void()> tick) {
    return schedule(interval, interval, true, std::move(tick));
}

Timer Scheduler::singleShot(Duration after, std::function<void()> fire) {
    return schedule(after, Duration{0}, false, std::move(fire));
}

Timer Scheduler::schedule(Duration after, Duration interval, bool periodic, std::function<void()> callback) {
    auto state = std::make_shared<detail::TimerState>();
    state->callback = std::move(callback);
    state->interval = interval;
    state->periodic = periodic;
    state->sequence = nextSequence_++;
    if (manual_) {
        state->due = manualNow_ + after;
        // Expired entries are pruned here, on each new manual timer, so the list grows only with
        // live timers.
        std::erase_if(manualTimers_, [](const auto& weak) { return weak.expired(); });
        manualTimers_.push_back(state);
    } else {
        state->due = after;
        startRealTimer(state);
    }
    return Timer(state);
}

void Scheduler::startRealTimer(const std::shared_ptr<detail::TimerState>& state) {
    state->qtimer = std::make_unique<QTimer>();
    state->qtimer->setSingleShot(!state->periodic);
    state->qtimer->setTimerType(Qt::PreciseTimer);
    std::weak_ptr<detail::TimerState> weak = state;
    QObject::connect(state->qtimer.get(), &QTimer::timeout, [weak] {
        if (auto alive = weak.lock())
            fire(alive);
    });
    // A periodic timer's first shot comes after its interval, which periodic passes as after as
    // well.
    state->qtimer->start(state->periodic ? state->interval : state->due);
}

void Scheduler::fire(const std::shared_ptr<detail::TimerState>& state) {
    if (!state->active)
        return;
    if (!state->periodic)
        state->active = false;
    // The callback may cancel or destroy its own timer (a delay resuming its
    // coroutine does): keep a copy alive while it runs.
    const auto callback = state->callback;
    runGuarded(callback);
}

QCoro::Task<> Scheduler::delay(Duration duration) {
    struct DelayAwaiter {
        Scheduler* scheduler;
        Duration duration;
        // Lives in the coroutine frame while suspended: destroying the suspended coroutine
        // destroys the timer and cancels the resume.
        Timer timer;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            timer = scheduler->singleShot(duration, [handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    co_await DelayAwaiter{this, duration, {}};
}

void Scheduler::useManualClock() {
    manual_ = true;
    // Timers scheduled before the switch are forgotten, and the reading starts again at zero.
    manualNow_ = Duration{0};
    manualTimers_.clear();
}

void Scheduler::useRealClock() {
    manual_ = false;
    manualTimers_.clear();
}

Duration Scheduler::now() const {
    if (manual_)
        return manualNow_;
    return Duration{realClock().elapsed()};
}

std::optional<Duration> Scheduler::nextDue() const {
    std::optional<Duration> earliest;
    for (const auto& weak : manualTimers_) {
        const auto state = weak.lock();
        if (state && state->active && (!earliest || state->due < *earliest))
            earliest = state->due;
    }
    return earliest;
}

void Scheduler::advance(Duration by) {
    if (!manual_)
        throw Error("Scheduler::advance needs the manual clock");
    const Duration target = manualNow_ + by;
    for (;;) {
        std::shared_ptr<detail::TimerState> next;
        for (const auto& weak : manualTimers_) {
            auto state = weak.lock();
            if (!state || !state->active || state->due > target)
                continue;
            // Ties go to the lower sequence, which is creation order, or rescheduling order for a
            // periodic timer.
            if (!next || state->due < next->due || (state->due == next->due && state->sequence < next->sequence))
                next = std::move(state);
        }
        if (!next)
            break;
        // The clock reads the timer's due time while its callback runs.
        manualNow_ = next->due;
        if (next->periodic) {
            // An interval of zero counts as 1 ms, so the loop ends. At 0, a 30 ms periodic timer
            // with advance(100) fires at 30, 60 and 90; the clock then reads 100.
            next->due += std::max(next->interval, Duration{1});
            next->sequence = nextSequence_++;
        }
        fire(next);
    }
    manualNow_ = target;
}

}  // namespace toolkit
