/*
 * Tests how CloudSyncUpdater waits for a device's sign-in, using a subclass whose analysis only
 * records the account that signedIn hands it. A second analysis started while one is waiting ends
 * at once with no account. The waiting one checks again on manual-clock ticks and then receives
 * the account. A wait on a destroyed Cloud stops scheduling polls, and refresh only writes a log
 * line.
 */
#include "updater/updaters/cloud_sync_updater.h"

#include <gtest/gtest.h>

#include "cloud/cloud.h"
#include "support/cloud_fixture.h"
#include "support/pump.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device.h"

using namespace std::chrono_literals;
using namespace quenmar;
using testing_support::await;
using testing_support::pumpUntil;

namespace {

// Records the account each analysis received.
class WaitingUpdater : public CloudSyncUpdater {
public:
    explicit WaitingUpdater(Cloud& cloud) : CloudSyncUpdater(cloud) {}
    QString tag() const override { return QStringLiteral("waiting"); }
    QCoro::Task<> analyse(std::shared_ptr<Device> device) override { received.push_back(co_await signedIn(device)); }
    QCoro::Task<> runUpdate(std::shared_ptr<Device>, std::function<void()>) override { co_return; }

    // Filled in completion order, so the joined pass's null comes before the waiting pass's
    // account.
    std::vector<std::shared_ptr<Account>> received;
};

class CloudSyncUpdaterTest : public testing_support::CloudFixture {
protected:
    testing_support::ManualClock clock;
    WaitingUpdater updater{*cloud};
};

TEST_F(CloudSyncUpdaterTest, AnalysesWaitForTheSignInAndKeepTheLatestAccount) {
    const auto first = volumes.paired();
    const auto second = volumes.paired();
    // Spawned without awaiting, so this analysis stays parked waiting for the sign-in.
    toolkit::spawn(updater.analyse(first));
    // A second pass before the sign-in joins the waiting analysis: it ends at once, without an account.
    toolkit::spawn(updater.analyse(first));
    EXPECT_EQ(updater.received, std::vector<std::shared_ptr<Account>>{nullptr});
    // No one is signed in yet, so ticks before the login leave the waiting analysis still looking.
    clock.advance(10s);

    const auto account = await(cloud->login(first));
    ASSERT_TRUE(account);
    // The waiting one looks again only at its next tick of the manual clock.
    EXPECT_EQ(updater.received.size(), 1u);
    // The loop is pumped in 100 ms steps until the waiting analysis records its account.
    ASSERT_TRUE(pumpUntil([&] { return updater.received.size() == 2; }, {.step = 100ms}));
    EXPECT_EQ(updater.received, (std::vector<std::shared_ptr<Account>>{nullptr, account}));
    // The updater also keeps the account of its latest analysis.
    EXPECT_EQ(updater.account, account);

    const auto other = await(cloud->login(second));
    await(updater.analyse(second));  // signed in already: at once
    EXPECT_EQ(updater.account, other);
}

TEST_F(CloudSyncUpdaterTest, WaitThatOutlivesTheCloudStopsLooking) {
    auto gone = std::make_unique<Cloud>(config);
    const auto device = volumes.paired();
    // A wait on a Cloud that is destroyed below; its first poll is due one second ahead.
    toolkit::spawn([](Cloud& waitedOn, std::shared_ptr<Device> waiting) -> QCoro::Task<> {
        co_await waitedOn.isLoggedIn(*waiting);
    }(*gone, device));
    const auto poll = clock.now() + 1s;
    EXPECT_EQ(toolkit::Scheduler::instance().nextDue(), poll);

    gone.reset();
    clock.advance(1s);
    // Only the updaters' periodic refresh is left.
    EXPECT_GT(toolkit::Scheduler::instance().nextDue().value_or(toolkit::Duration::max()), poll + 1s);
}

TEST_F(CloudSyncUpdaterTest, RefreshOnlyLogs) {
    // Comparing request counts shows that refresh sent nothing to the server.
    const auto requests = servers.state().log().size();
    await(updater.refresh());
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("🔄 Updater for waiting refreshed")});
    EXPECT_EQ(servers.state().log().size(), requests);
}

}  // namespace
