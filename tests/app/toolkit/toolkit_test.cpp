/*
 * Tests the toolkit's loop primitives on the real application loop: ValueNotifier's change
 * detection and listener handling, everyTurn and postToLoop ordering, where awaitOffLoop and
 * awaitDeviceWork run and how they isolate volumes, the error zone that reports exceptions with a
 * stack, and the Scheduler under a ManualClock or real time. CaughtErrors collects what reaches
 * the error handler, and raiseDeep is what throws so the stack can be matched by name. Loop-driven
 * tests turn the loop through pumpUntil or testing_support::await until a condition holds.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QThreadPool>
#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "support/caught_errors.h"
#include "support/pump.h"
#include "toolkit/completer.h"
#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "toolkit/every_turn.h"
#include "toolkit/off_loop.h"
#include "toolkit/scheduler.h"
#include "toolkit/value_notifier.h"

using namespace std::chrono_literals;
using testing_support::CaughtErrors;
using testing_support::ManualClock;
using testing_support::pumpUntil;

// Outside the anonymous namespace so its name shows in the captured stack.
void raiseDeep() { throw toolkit::Error("deep failure"); }

namespace {

TEST(ValueNotifier, NotifiesOnlyOnRealChange) {
    toolkit::ValueNotifier<std::optional<double>> progress;
    int calls = 0;
    progress.addListener([&] { ++calls; });
    // The notifier starts empty, so setting nullopt is no change; only 0.5 and the later nullopt
    // count, and the repeated 0.5 adds nothing, giving 2.
    progress.setValue(std::nullopt);
    progress.setValue(0.5);
    progress.setValue(0.5);
    progress.setValue(std::nullopt);
    EXPECT_EQ(calls, 2);
}

TEST(ValueNotifier, ComparesListsByIdentity) {
    using List = std::shared_ptr<const std::vector<int>>;
    toolkit::ValueNotifier<List> devices(std::make_shared<const std::vector<int>>());
    int calls = 0;
    devices.addListener([&] { ++calls; });
    const List same = devices.value();
    // Handing back the pointer it already holds is no change, whereas an equal but distinct vector
    // below counts as one.
    devices.setValue(same);
    EXPECT_EQ(calls, 0);
    devices.setValue(std::make_shared<const std::vector<int>>());  // equal content, new object
    EXPECT_EQ(calls, 1);
}

TEST(ValueNotifier, FailingListenerReachesHandlerAndOthersStillRun) {
    CaughtErrors caught;
    toolkit::ValueNotifier<int> value;
    bool secondRan = false;
    value.addListener([] { raiseDeep(); });
    value.addListener([&] { secondRan = true; });
    value.setValue(1);
    // The first listener's throw is caught for that listener alone, so the second still runs and
    // exactly one error, with raiseDeep in its stack, reaches CaughtErrors.
    EXPECT_TRUE(secondRan);
    ASSERT_EQ(caught.errors.size(), 1);
    EXPECT_EQ(caught.errors[0], "deep failure");
    EXPECT_TRUE(caught.stacks[0].contains("raiseDeep")) << caught.stacks[0].toStdString();
}

// Listeners that change the list or drop the notifier while it notifies: the round in hand
// calls the listeners it started with, the next round sees the changes.
TEST(ValueNotifier, ListenersChangedDuringANotificationCountFromTheNext) {
    auto value = std::make_unique<toolkit::ValueNotifier<int>>();
    QStringList calls;
    toolkit::Listenable::ListenerId removed = 0;
    value->addListener([&] {
        calls.append(QStringLiteral("first"));
        value->removeListener(removed);
        value->addListener([&] { calls.append(QStringLiteral("added")); });
    });
    removed = value->addListener([&] { calls.append(QStringLiteral("removed")); });
    // Uses what it holds after removing itself: the running listener stays whole.
    toolkit::Listenable::ListenerId self = 0;
    self = value->addListener([&, name = QStringLiteral("self")] {
        value->removeListener(self);
        calls.append(name);
    });
    value->setValue(1);
    // Round one uses the list as it began: removed still runs after first removes it, self runs
    // though it removed itself, and the listener first added waits for the next round.
    EXPECT_EQ(calls, QStringList({"first", "removed", "self"}));
    calls.clear();
    // Round two runs first and the listener it added in round one; the one it adds now waits for
    // round three, and removed and self are gone.
    value->setValue(2);
    EXPECT_EQ(calls, QStringList({"first", "added"}));

    value->addListener([&] { value.reset(); });
    value->addListener([&] { calls.append(QStringLiteral("after the drop")); });
    // One listener drops the notifier mid-round; the round still reaches the listener after it.
    value->setValue(3);
    EXPECT_FALSE(value);
    EXPECT_TRUE(calls.contains(QStringLiteral("after the drop")));
}

// One step per turn, and what else the loop has to do runs between the steps.
TEST(EveryTurn, StepsOnTurnsOfTheirOwnUntilOneSaysStop) {
    QStringList order;
    int steps = 0;
    toolkit::everyTurn([&] {
        order.append(QStringLiteral("step %1").arg(++steps));
        toolkit::postToLoop([&order, n = steps] { order.append(QStringLiteral("posted %1").arg(n)); });
        // Steps 1 and 2 return true and step 3 returns false, so three steps run, and each step's
        // posted work runs before the next step, giving the interleaved order below.
        return steps < 3;
    });
    // everyTurn runs no step at once; the first comes on a later turn of the loop.
    EXPECT_TRUE(order.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 6; }));
    EXPECT_EQ(order, QStringList({"step 1", "posted 1", "step 2", "posted 2", "step 3", "posted 3"}));
    // A fourth step would have come before work posted after the third.
    bool later = false;
    toolkit::postToLoop([&] { later = true; });
    ASSERT_TRUE(pumpUntil([&] { return later; }));
    EXPECT_EQ(steps, 3);
}

TEST(EveryTurn, AFailingStepEndsTheStepsInTheErrorZone) {
    CaughtErrors caught;
    int steps = 0;
    toolkit::everyTurn([&]() -> bool {
        ++steps;
        raiseDeep();
        return true;
    });
    ASSERT_TRUE(pumpUntil([&] { return !caught.errors.isEmpty(); }));
    EXPECT_EQ(caught.errors[0], "deep failure");
    bool later = false;
    toolkit::postToLoop([&] { later = true; });
    ASSERT_TRUE(pumpUntil([&] { return later; }));
    EXPECT_EQ(steps, 1);
}

// Work posted by other threads runs on the loop, each in the order of its thread, and
// sees what its thread made before the post.
TEST(PostToLoop, WorkPostedFromOtherThreadsRunsOnTheLoopInTheirOrder) {
    const std::thread::id loop = std::this_thread::get_id();
    constexpr int kThreads = 4, kPosts = 50;
    std::vector<std::vector<int>> seen(kThreads);
    int ran = 0;
    bool allOnLoop = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < kPosts; ++n) {
                // Each post carries a vector of 100 copies of n made on its own thread, so reading
                // back() on the loop checks that the thread's writes are seen there.
                auto made = std::make_shared<std::vector<int>>(100, n);
                toolkit::postToLoop([&, t, made] {
                    allOnLoop = allOnLoop && std::this_thread::get_id() == loop;
                    seen[t].push_back(made->back());
                    ++ran;
                });
            }
        });
    // The loop turns while the threads post; every post adds one to ran, so the wait ends at 4 ×
    // 50 = 200.
    const bool allRan = pumpUntil([&] { return ran == kThreads * kPosts; });
    for (std::thread& thread : threads)
        thread.join();
    // Asserting only after the joins: an early return with joinable threads would end the process
    // through std::terminate.
    ASSERT_TRUE(allRan);
    EXPECT_TRUE(allOnLoop);
    std::vector<int> inOrder(kPosts);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    // Each thread's values must read 0 to 49 in order, so posts from one thread are never
    // reordered.
    for (const std::vector<int>& posted : seen)
        EXPECT_EQ(posted, inOrder);
}

// Where each kind of work goes: Qt's pool, and the queue of a volume.
const auto offLoop = [](auto work) { return toolkit::awaitOffLoop(std::move(work)); };
const auto onDevice = [](auto work) {
    return toolkit::awaitDeviceWork(QStringLiteral("/media/TAVRI"), std::move(work));
};

template <typename Place>
void runsBesideTheLoopAndGoesOnWithItsResultOrErrorOnIt(Place place) {
    const std::thread::id loop = std::this_thread::get_id();
    std::thread::id resumed;
    const auto awaiting = [&]() -> QCoro::Task<std::thread::id> {
        auto working = place([] { return std::this_thread::get_id(); });
        const std::thread::id worker = co_await std::move(working);
        resumed = std::this_thread::get_id();
        co_return worker;
    };
    EXPECT_NE(testing_support::await(awaiting()), loop);
    EXPECT_EQ(resumed, loop);

    // A throw inside the work comes back out of the awaited task, so await rethrows it as
    // toolkit::Error.
    auto failing = place([]() -> int { throw toolkit::Error("failed off the loop"); });
    EXPECT_THROW(testing_support::await(std::move(failing)), toolkit::Error);
}

TEST(OffLoop, AnAwaitedWorkRunsBesideTheLoopAndTheTaskGoesOnWithItsResultOrErrorOnIt) {
    {
        SCOPED_TRACE("computing");
        runsBesideTheLoopAndGoesOnWithItsResultOrErrorOnIt(offLoop);
    }
    {
        SCOPED_TRACE("device");
        runsBesideTheLoopAndGoesOnWithItsResultOrErrorOnIt(onDevice);
    }
}

// Work that waits until the test lets it go, as work on a device that stopped answering.
class Gate {
public:
    ~Gate() { open(); }
    std::function<int()> held(int result) const {
        // The copied shared future keeps the shared state alive, so works still waiting when the
        // Gate is destroyed are released by its destructor's open.
        return [passed = passed_, result] {
            passed.wait();
            return result;
        };
    }
    void open() {
        // A promise's value may be set only once, so opened_ guards a second open, such as the
        // destructor's after the test's own.
        if (!opened_)
            opening_.set_value();
        opened_ = true;
    }

private:
    std::promise<void> opening_;
    std::shared_future<void> passed_ = opening_.get_future().share();
    bool opened_ = false;
};

TEST(OffLoop, DeviceWorkGoesOnWhileEveryComputingThreadIsHeld) {
    // A slow device must not wait for the parses, nor they for it.
    Gate gate;
    std::vector<QCoro::Task<int>> computing;
    // One held work per pool thread occupies every computing thread, so the device work below can
    // finish only if it runs elsewhere.
    for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
        computing.push_back(toolkit::awaitOffLoop(gate.held(i)));
    auto flushing = onDevice([] { return 7; });
    EXPECT_EQ(testing_support::await(std::move(flushing)), 7);
    gate.open();
    for (auto& task : computing)
        testing_support::await(std::move(task));
}

// A device that stops answering holds only its own volume's work, however much of
// it waits: another volume's work goes on, and once the device answers again, all of
// its own work runs, none left behind.
TEST(OffLoop, AVolumeThatStopsAnsweringHoldsOnlyItsOwnWork) {
    const QString stuck = QStringLiteral("/media/TAVRI");
    Gate gate;
    std::vector<QCoro::Task<int>> waiting;
    for (int i = 0; i < 8; ++i)
        waiting.push_back(toolkit::awaitDeviceWork(stuck, gate.held(i)));
    // A different volume path must not queue behind the eight held works on the stuck one.
    auto other = toolkit::awaitDeviceWork(QStringLiteral("/media/DROVO"), [] { return 7; });
    EXPECT_EQ(testing_support::await(std::move(other)), 7);

    gate.open();
    // Each of the eight returns its own index, so none was dropped or given another's result.
    for (int i = 0; i < int(waiting.size()); ++i)
        EXPECT_EQ(testing_support::await(std::move(waiting[i])), i);
}

std::set<QString> threadsOfProcess() {
    // Each entry of /proc/self/task is one thread of this process, named by its id, so this check
    // works on Linux only.
    const QStringList listed = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return {listed.begin(), listed.end()};
}

// Plugs of many volumes leave no threads behind once their work is done.
TEST(OffLoop, AVolumesThreadsEndWithItsWork) {
    const std::set<QString> before = threadsOfProcess();
    std::vector<QCoro::Task<int>> works;
    for (int i = 0; i < 20; ++i)
        works.push_back(toolkit::awaitDeviceWork(QStringLiteral("/media/VOLUME%1").arg(i), [i] { return i; }));
    for (auto& work : works)
        testing_support::await(std::move(work));
    // Polled, since threads may end a little after their work; it passes once every current thread
    // was already there before, so none made for the twenty volumes remains.
    EXPECT_TRUE(pumpUntil([&] { return std::ranges::includes(before, threadsOfProcess()); }));
}

TEST(ErrorZone, SpawnedTaskErrorReachesHandlerWithStack) {
    CaughtErrors caught;
    ManualClock clock;
    toolkit::spawn([]() -> QCoro::Task<> {
        co_await toolkit::Scheduler::instance().delay(100ms);
        raiseDeep();
    }());
    // Nothing is caught before the loop runs: the 100ms delay holds raiseDeep back.
    EXPECT_TRUE(caught.errors.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return !caught.errors.isEmpty(); }, {.step = 50ms}));
    EXPECT_EQ(caught.errors[0], "deep failure");
    EXPECT_TRUE(caught.stacks[0].contains("raiseDeep"));
}

TEST(ErrorZone, TimerErrorReachesHandler) {
    CaughtErrors caught;
    ManualClock clock;
    auto timer = toolkit::Scheduler::instance().singleShot(10ms, [] { throw std::runtime_error("timer failed"); });
    // Advancing the manual clock fires the timer inside advance, which is why the error is already
    // caught with no pump.
    clock.advance(10ms);
    ASSERT_EQ(caught.errors.size(), 1);
    EXPECT_EQ(caught.errors[0], "timer failed");
}

TEST(ErrorZone, RunGuardedSwallowsAndReports) {
    CaughtErrors caught;
    // A thrown int carries no message, so the report reads unknown error.
    toolkit::runGuarded([] { throw 42; });
    ASSERT_EQ(caught.errors.size(), 1);
    EXPECT_EQ(caught.errors[0], "unknown error");
}

TEST(Scheduler, ManualClockDrivesPeriodicTimersInOrder) {
    ManualClock clock;
    std::vector<std::pair<char, long>> fired;
    auto& scheduler = toolkit::Scheduler::instance();
    auto every10 = scheduler.periodic(10min, [&] { fired.emplace_back('p', clock.now().count()); });
    auto once = scheduler.singleShot(15min, [&] { fired.emplace_back('s', clock.now().count()); });
    clock.advance(30min);
    // Times are milliseconds of manual time: the periodic timer at 10, 20 and 30 minutes (600000,
    // 1200000, 1800000) and the single shot at 15 (900000) between them.
    const std::vector<std::pair<char, long>> expected = {{'p', 600000}, {'s', 900000}, {'p', 1200000}, {'p', 1800000}};
    EXPECT_EQ(fired, expected);
    every10.cancel();
    // The single shot already ran and the periodic one is cancelled, so another 30 minutes adds
    // nothing.
    clock.advance(30min);
    EXPECT_EQ(fired.size(), 4u);
}

TEST(Scheduler, DestroyedTimerNeverFires) {
    ManualClock clock;
    int calls = 0;
    {
        // The handle leaves scope at once, and its destruction cancels the timer, so five seconds
        // bring no call.
        auto timer = toolkit::Scheduler::instance().periodic(1s, [&] { ++calls; });
    }
    clock.advance(5s);
    EXPECT_EQ(calls, 0);
}

TEST(Scheduler, DelayResumesAfterManualTime) {
    ManualClock clock;
    bool resumed = false;
    // A parameter, not a capture: the lambda object is gone once the task suspends.
    auto task = [](bool& done) -> QCoro::Task<> {
        co_await toolkit::Scheduler::instance().delay(2s);
        done = true;
    }(resumed);
    // One millisecond short of the 2s delay leaves the task suspended; the next millisecond
    // resumes it inside advance.
    clock.advance(1999ms);
    EXPECT_FALSE(resumed);
    clock.advance(1ms);
    EXPECT_TRUE(resumed);
}

TEST(Scheduler, RealClockDelayCompletes) {
    bool resumed = false;
    auto task = [](bool& done) -> QCoro::Task<> {
        co_await toolkit::Scheduler::instance().delay(5ms);
        done = true;
    }(resumed);
    // Real time: the loop keeps turning until the 5ms timer resumes the task.
    EXPECT_TRUE(pumpUntil([&] { return resumed; }));
}

}  // namespace
