#pragma once

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/scheduler.h"

namespace testing_support {

struct PumpOptions {
    // Manual time added after each turn of the loop that left the condition false
    // (0: time stands still).
    toolkit::Duration step{0};
    // Real time after which the pump gives up, times the test time scale.
    std::chrono::milliseconds timeout{10000};
};

// Runs the real event loop (network, sockets, queued calls) until condition holds,
// moving the manual clock forward by options.step between turns. False on timeout.
bool pumpUntil(const std::function<bool()>& condition, PumpOptions options = {});

// Runs the loop until every call queued on it so far has run (false on timeout): what was
// already on its way when this is called (a transfer's deliveries, a deferred report) has
// arrived when it returns.
bool settleQueued(PumpOptions options = {});

// The tasks handed to toolkit::spawn from its making on: settle() runs the loop until they
// have ended (false on timeout), so that a test can tear down what they use. Tasks that
// earlier tests left waiting do not count.
class SpawnedTasks {
public:
    SpawnedTasks();
    bool settle(PumpOptions options = {}) const;

private:
    int before_;
};

// Runs the loop, and the manual clock by step, until the task has finished, and
// returns its result (rethrowing its error).
void await(QCoro::Task<> task, PumpOptions options = {});

template <typename T>
T await(QCoro::Task<T> task, PumpOptions options = {}) {
    // Shared with the coroutine, which outlives this call when the task times out.
    auto result = std::make_shared<std::optional<T>>();
    const auto store = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        out->emplace(co_await std::move(inner));
    };
    await(store(std::move(task), result), options);
    return std::move(**result);
}

// Installs the manual clock for the test's lifetime and restores the real one after.
class ManualClock {
public:
    ManualClock() { toolkit::Scheduler::instance().useManualClock(); }
    ~ManualClock() { toolkit::Scheduler::instance().useRealClock(); }
    void advance(toolkit::Duration by) { toolkit::Scheduler::instance().advance(by); }
    toolkit::Duration now() const { return toolkit::Scheduler::instance().now(); }
};

}  // namespace testing_support
