#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/pump.h"
#include "toolkit/error.h"
#include "updater/devices/device.h"
#include "updater/updaters/updater.h"

using namespace std::chrono_literals;
using namespace quenmar;

namespace {

class CountingUpdater : public Updater {
public:
    int refreshes = 0;
    bool failing = false;

    QString tag() const override { return QStringLiteral("counting"); }
    QCoro::Task<> refresh() override {
        ++refreshes;
        if (failing)
            throw toolkit::Error("server gone");
        co_return;
    }
    QCoro::Task<> analyse(std::shared_ptr<Device>) override { co_return; }
    QCoro::Task<> runUpdate(std::shared_ptr<Device>, std::function<void()>) override { co_return; }
};

TEST(Updater, RefreshesEveryTenMinutesFromConstruction) {
    testing_support::ManualClock clock;
    CountingUpdater updater;
    clock.advance(9min + 59s);
    EXPECT_EQ(updater.refreshes, 0);
    clock.advance(1s);
    EXPECT_EQ(updater.refreshes, 1);
    clock.advance(20min);
    EXPECT_EQ(updater.refreshes, 3);
}

TEST(Updater, FailedRefreshIsLoggedAndRetriedAtTheNextTick) {
    testing_support::ManualClock clock;
    testing_support::LogCapture log;
    CountingUpdater updater;
    updater.failing = true;
    clock.advance(10min);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !log.lines.isEmpty(); }));
    EXPECT_EQ(log.lines, QStringList{"🔄 Failed refreshing counting (server gone)"});
    updater.failing = false;
    clock.advance(10min);
    EXPECT_EQ(updater.refreshes, 2);
}

}  // namespace
