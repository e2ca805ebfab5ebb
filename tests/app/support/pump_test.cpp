#include <gtest/gtest.h>

#include "support/pump.h"

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerInAnHour() {
    co_await toolkit::Scheduler::instance().delay(1h);
    co_return 42;
}

QCoro::Task<> waitAnHour() { co_await toolkit::Scheduler::instance().delay(1h); }

// The waiting coroutine resumes after await gave up; it must not write into await's gone frame.
TEST(Await, TaskThatTimedOutMayStillFinish) {
    testing_support::ManualClock clock;
    EXPECT_THROW(testing_support::await(answerInAnHour(), {.timeout = 10ms}), std::runtime_error);
    EXPECT_THROW(testing_support::await(waitAnHour(), {.timeout = 10ms}), std::runtime_error);
    clock.advance(1h);
    EXPECT_EQ(testing_support::await(answerInAnHour(), {.step = 1h}), 42);
}

}  // namespace
