#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/pump.h"
#include "toolkit/aside_thread.h"

namespace {

// The work runs on a thread of its own and its result comes back on the loop; stop is
// for the application's end only.
TEST(AsideThread, WorkRunsOnAThreadOfItsOwnAndItsResultComesBackOnTheLoop) {
    const std::thread::id loop = std::this_thread::get_id();
    std::atomic<bool> stopped = false;
    std::thread::id resumed;
    const auto awaiting = [&]() -> QCoro::Task<std::thread::id> {
        auto working = toolkit::awaitAside<std::thread::id>([] { return std::this_thread::get_id(); },
                                                            [&stopped] { stopped = true; });
        const std::thread::id worker = co_await std::move(working);
        resumed = std::this_thread::get_id();
        co_return worker;
    };
    const std::thread::id worker = testing_support::await(awaiting());
    EXPECT_NE(worker, loop);
    EXPECT_NE(worker, std::thread::id());
    EXPECT_EQ(resumed, loop);
    EXPECT_FALSE(stopped);
}

}  // namespace
