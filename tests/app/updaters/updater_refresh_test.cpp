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
    toolkit::Duration slowness{};

    QString tag() const override { return QStringLiteral("counting"); }
    QCoro::Task<> refresh() override {
        if (slowness > toolkit::Duration{})
            co_await toolkit::Scheduler::instance().delay(slowness);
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
    // Held as the device manager holds it: the timer's refreshes reach only a living updater.
    auto updater = std::make_shared<CountingUpdater>();
    clock.advance(9min + 59s);
    EXPECT_EQ(updater->refreshes, 0);
    clock.advance(1s);
    EXPECT_EQ(updater->refreshes, 1);
    clock.advance(20min);
    EXPECT_EQ(updater->refreshes, 3);
}

TEST(Updater, FailedRefreshIsLoggedAndRetriedAtTheNextTick) {
    testing_support::ManualClock clock;
    testing_support::LogCapture log;
    auto updater = std::make_shared<CountingUpdater>();
    updater->failing = true;
    clock.advance(10min);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !log.lines.isEmpty(); }));
    EXPECT_EQ(log.lines, QStringList{"🔄 Failed refreshing counting (server gone)"});
    updater->failing = false;
    clock.advance(10min);
    EXPECT_EQ(updater->refreshes, 2);
}

// A refresh under way when its updater is let go ends in that updater, which goes only then.
TEST(Updater, PeriodicRefreshKeepsItsUpdaterUntilItEnds) {
    testing_support::ManualClock clock;
    auto updater = std::make_shared<CountingUpdater>();
    updater->slowness = 1min;
    const std::weak_ptr<CountingUpdater> weak = updater;
    clock.advance(10min);
    updater.reset();
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->refreshes, 0);
    clock.advance(1min);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return weak.expired(); }));
}

}  // namespace
