/*
 * Tests for ReachRetry on a manual clock. A failure whose TransferError says the server was
 * unreached schedules a retry and logs once with the wait. Waits double from 5 s and then hold at
 * 10 min; succeeded resets them. NetworkReturn::announce runs a waiting try at once. Other
 * failures are refused, and nothing is scheduled for them.
 */
#include "utils/reach_retry.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/pump.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/network_return.h"

using namespace std::chrono_literals;
using namespace quenmar;

namespace {

std::exception_ptr unreached() {
    return std::make_exception_ptr(TransferError(QStringLiteral("https://cloud.test/token: Connection refused"), 0,
                                                 TransferError::Reach::unreached));
}

class ReachRetryTest : public ::testing::Test {
protected:
    // Fails again each time it is tried, until told otherwise.
    void fail() {
        // Each try that still fails calls fail again, so the retry is asked for the next one from
        // inside its own callback.
        retry.retry(marker::updaters, QStringLiteral("Refresh of software"), unreached(), [this] {
            ++tries;
            if (failing)
                fail();
        });
    }

    testing_support::ManualClock clock;
    testing_support::LogCapture log;
    ReachRetry retry;
    int tries = 0;
    bool failing = true;
};

TEST_F(ReachRetryTest, WaitsDoubleUpToTheRefreshAndStartAgainAfterASuccess) {
    fail();
    EXPECT_EQ(log.lines,
              QStringList{QStringLiteral("🔄 Refresh of software could not reach its server "
                                         "(https://cloud.test/token: Connection refused); next try in 5 s")});
    // Starting at 5 s, each wait doubles up to 320 s; after that it holds at 600 s.
    const std::vector<std::chrono::seconds> waits{5s, 10s, 20s, 40s, 80s, 160s, 320s, 600s, 600s};
    for (std::size_t i = 0; i < waits.size(); ++i) {
        // One millisecond short of each wait nothing new has run; the last millisecond runs
        // exactly one more try.
        clock.advance(waits[i] - 1ms);
        EXPECT_EQ(tries, int(i)) << i;
        clock.advance(1ms);
        EXPECT_EQ(tries, int(i) + 1) << i;
    }
    EXPECT_TRUE(log.lines.back().endsWith(QStringLiteral("next try in 10 min")));

    failing = false;
    clock.advance(600s);
    EXPECT_FALSE(retry.isWaiting());
    retry.succeeded();
    // After succeeded, the next failure waits 5 s again instead of 600 s.
    fail();
    EXPECT_TRUE(log.lines.back().endsWith(QStringLiteral("next try in 5 s")));
}

TEST_F(ReachRetryTest, TheNetworkBackTriesAtOnce) {
    fail();
    fail();  // a second failure while a try waits keeps that try
    EXPECT_EQ(log.lines.size(), 1);
    // The network coming back runs the waiting try at once instead of after 5 s.
    NetworkReturn::announce();
    EXPECT_EQ(tries, 1);
    // It failed again: the next wait is twice as long.
    clock.advance(10s - 1ms);
    EXPECT_EQ(tries, 1);
    clock.advance(1ms);
    EXPECT_EQ(tries, 2);

    failing = false;
    NetworkReturn::announce();
    EXPECT_EQ(tries, 3);
    NetworkReturn::announce();  // nothing waits any more
    EXPECT_EQ(tries, 3);
}

TEST_F(ReachRetryTest, OtherFailuresAreNotItsOwn) {
    const std::exception_ptr others[] = {
        std::make_exception_ptr(TransferError(QStringLiteral("https://web.test/feed/ answered HTTP status 404"), 404)),
        std::make_exception_ptr(TransferError(QStringLiteral("the answer is larger than the 16 bytes allowed"))),
        std::make_exception_ptr(std::runtime_error("not JSON")),
    };
    for (const auto& failure : others)
        EXPECT_FALSE(retry.retry(marker::updaters, QStringLiteral("Refresh"), failure, [this] { ++tries; }));
    EXPECT_FALSE(retry.isWaiting());
    EXPECT_TRUE(log.lines.isEmpty());
    clock.advance(1h);
    EXPECT_EQ(tries, 0);
}

}  // namespace
