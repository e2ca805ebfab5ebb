#include <gtest/gtest.h>

#include "support/caught_errors.h"
#include "support/log_capture.h"
#include "support/pump.h"
#include "toolkit/error.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/updater.h"
#include "updaters/test_updater.h"
#include "utils/network.h"

using namespace std::chrono_literals;
using namespace quenmar;

namespace {

[[noreturn]] void refused() {
    throw TransferError(QStringLiteral("https://cache.test/list: Connection refused"), 0,
                        TransferError::Reach::unreached);
}

class CountingUpdater : public Updater {
public:
    int refreshes = 0;
    bool failing = false;
    bool unreachable = false;
    bool analysesUnreachable = false;
    toolkit::Duration slowness{};
    std::vector<QString> analysed;

    QString tag() const override { return QStringLiteral("counting"); }
    QCoro::Task<> refresh() override {
        if (slowness > toolkit::Duration{})
            co_await toolkit::Scheduler::instance().delay(slowness);
        ++refreshes;
        if (unreachable)
            refused();
        if (failing)
            throw toolkit::Error("server gone");
        co_return;
    }
    QCoro::Task<> analyse(std::shared_ptr<Device> device) override {
        analysed.push_back(device->rootPath);
        if (analysesUnreachable)
            refused();
        co_return;
    }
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

// An analysis without the remote state attaches nothing; the next refresh that reads
// it analyses the listed devices that are still without an update of the updater.
TEST(Updater, ARefreshThatSucceedsAnalysesTheDevicesLeftWithoutItsUpdate) {
    testing_support::ManualClock clock;
    DeviceManager manager;
    auto updater = std::make_shared<CountingUpdater>();
    manager.registerUpdater(updater);
    const auto judged = Device::create(DeviceType::tavriB, QStringLiteral("/volumes/A"), QStringLiteral("1"));
    const auto waiting = Device::create(DeviceType::tavriB, QStringLiteral("/volumes/B"), QStringLiteral("2"));
    judged->setUpdate(std::make_shared<test_updater::TestUpdate>(updater->tag()));
    manager.devices.setValue(
        std::make_shared<std::vector<std::shared_ptr<Device>>>(std::vector<std::shared_ptr<Device>>{judged, waiting}));
    updater->failing = true;
    clock.advance(10min);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return updater->refreshes == 1; }));
    EXPECT_TRUE(updater->analysed.empty());
    updater->failing = false;
    clock.advance(10min);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !updater->analysed.empty(); }));
    EXPECT_EQ(updater->analysed, std::vector<QString>{QStringLiteral("/volumes/B")});
}

// An updater whose server is out of reach, with one listed device.
class UpdaterOutOfReach : public ::testing::Test {
protected:
    UpdaterOutOfReach() {
        manager.registerUpdater(updater);
        listed(true);
    }
    void listed(bool present) {
        manager.devices.setValue(std::make_shared<std::vector<std::shared_ptr<Device>>>(
            present ? std::vector<std::shared_ptr<Device>>{device} : std::vector<std::shared_ptr<Device>>{}));
    }

    testing_support::ManualClock clock;
    testing_support::LogCapture log;
    testing_support::CaughtErrors caught;
    DeviceManager manager;
    std::shared_ptr<CountingUpdater> updater = std::make_shared<CountingUpdater>();
    std::shared_ptr<Device> device =
        Device::create(DeviceType::tavriB, QStringLiteral("/volumes/A"), QStringLiteral("1"));
};

// Without its server at the start, an updater asks again soon, not at the next
// 10-minute refresh, and the devices analysed meanwhile are analysed again once it
// has what they wait for. A failure of reach is one line with its next try, no error.
TEST_F(UpdaterOutOfReach, ARefreshIsTriedAgainSoon) {
    manager.setOnGetDrives([] { return QStringList{QStringLiteral("/volumes/A")}; });
    updater->unreachable = true;
    testing_support::await(manager.init());
    EXPECT_EQ(log.lines.first(), QStringLiteral("🔄 Refresh of counting could not reach its server "
                                                "(https://cache.test/list: Connection refused); next try in 5 s"));
    EXPECT_EQ(updater->analysed.size(), 1u);  // the start's own pass

    clock.advance(5s);
    EXPECT_EQ(updater->refreshes, 2);
    EXPECT_TRUE(log.lines.last().endsWith(QStringLiteral("next try in 10 s")));
    updater->unreachable = false;
    clock.advance(10s - 1ms);
    EXPECT_EQ(updater->refreshes, 2);
    clock.advance(1ms);
    EXPECT_EQ(updater->refreshes, 3);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return updater->analysed.size() == 2; }));
    // Refreshed: nothing waits any more but the 10-minute refresh.
    EXPECT_EQ(clock.now() + 10min - 15s, toolkit::Scheduler::instance().nextDue());
    EXPECT_TRUE(caught.errors.empty());
    EXPECT_EQ(log.indexOf(QStringLiteral("💥")), -1);
}

TEST_F(UpdaterOutOfReach, AnAnalysisStartsAgainWhileItsDeviceIsListed) {
    updater->analysesUnreachable = true;
    Updater::startAnalysis(updater, device);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !log.lines.isEmpty(); }));
    EXPECT_EQ(log.lines.first(), QStringLiteral("🔄 Analysis of counting for Tavri B could not reach its server "
                                                "(https://cache.test/list: Connection refused); next try in 5 s"));
    // Another pass meanwhile keeps the try that waits.
    Updater::startAnalysis(updater, device);
    clock.advance(5s);
    EXPECT_EQ(updater->analysed.size(), 3u);
    EXPECT_EQ(log.lines.size(), 2);

    // Unplugged: its analysis is not started again.
    listed(false);
    clock.advance(10s);
    EXPECT_EQ(updater->analysed.size(), 3u);
    EXPECT_TRUE(caught.errors.empty());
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
