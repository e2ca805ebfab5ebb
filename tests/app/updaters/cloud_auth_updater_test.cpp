/*
 * Tests the cloud sign-in updater against simulated cloud servers. Analysing a device signs it in
 * once and attaches an update holding the account and a pairing state. Running that update opens
 * the pairing page, waits three seconds on the test clock and then signs in again. Each sign-in
 * sends a status report that is not awaited, so tests pump or settle the spawned tasks before
 * reading the reports. startPairing() installs a browser platform whose behaviour decides whether
 * the page is fetched, ignored or throws.
 */
#include "updater/updaters/cloud_auth_updater.h"

#include <QNetworkReply>
#include <algorithm>
#include <gtest/gtest.h>

#include "cloud/cloud.h"
#include "support/cloud_fixture.h"
#include "support/pump.h"
#include "toolkit/error_zone.h"
#include "toolkit/simulated_platform.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/cloud_auth_update.h"
#include "utils/device_detector.h"
#include "utils/network.h"

using namespace std::chrono_literals;
using namespace quenmar;
using testing_support::await;
using testing_support::pumpUntil;
namespace sim = quenmar::sim;

namespace {

// The user's browser: what it does with the pairing page is up to the test.
class BrowserPlatform : public toolkit::SimulatedPlatform {
public:
    // fetch requests the page as a browser would, ignore only records the URL, and fail records it
    // and then throws.
    enum class Behaviour { fetch, ignore, fail };

    explicit BrowserPlatform(Behaviour behaviour)
        : SimulatedPlatform(toolkit::OperatingSystem::Linux), behaviour_(behaviour) {}

    bool openUrl(const QUrl& url) override {
        // The base call records the URL first, so even a failing browser leaves one entry in
        // openedUrls.
        SimulatedPlatform::openUrl(url);
        if (behaviour_ == Behaviour::fail)
            throw toolkit::Error("no browser");
        if (behaviour_ == Behaviour::fetch) {
            // page_ keeps the reply alive until it finishes; a second open replaces the first
            // reply.
            page_.reset(network().get(QNetworkRequest(url)));
            QObject::connect(page_.get(), &QNetworkReply::finished, [this] { pageStatus = httpStatus(*page_); });
        }
        return true;
    }

    // Stays 0 until the page reply finishes, so tests pump until it turns nonzero.
    int pageStatus = 0;

private:
    Behaviour behaviour_;
    ReplyPtr page_;
};

// Every volume is a Tavri B.
class AnyVolumeDetector : public DeviceDetector {
public:
    QString tag() const override { return QStringLiteral("AnyVolumeDetector"); }
    // Every path yields the same device info, so manager.refresh on any drive produces one device.
    std::optional<DeviceInfo> detect(const QString&) override { return DeviceInfo{2, 77}; }
};

class CloudAuthUpdaterTest : public testing_support::CloudFixture {
protected:
    // Registering the updater lets the manager answer whether this updater's work on a device is
    // in progress.
    CloudAuthUpdaterTest() { manager.registerUpdater(updater); }
    ~CloudAuthUpdaterTest() override { toolkit::Platform::setCurrent(nullptr); }

    std::shared_ptr<CloudAuthUpdate> updateOf(const Device& device) const {
        // Null when no update is attached or when the attached one is of another type.
        return std::dynamic_pointer_cast<CloudAuthUpdate>(device.getUpdate(*updater));
    }
    std::shared_ptr<CloudAuthUpdate> analysed(const std::shared_ptr<Device>& device) {
        await(updater->analyse(device));
        return updateOf(*device);
    }
    std::vector<std::string> reportsFor(const Device& device) {
        std::vector<std::string> statuses;
        for (const auto& report : servers.state().statusReports()) {
            // Matches reports by the device's key, so a reconnected volume with the same key adds
            // to the same list.
            if (report["id"] == volumes.key(device))
                statuses.push_back(report["statusId"]);
        }
        return statuses;
    }
    // Status reports are not waited for: give them time to arrive.
    bool reportsArrive(const Device& device, std::size_t count) {
        // Waits for at least count reports; allReportsFor checks the exact list.
        return pumpUntil([&] { return reportsFor(device).size() >= count; });
    }
    // Each report goes out in a task of its own: once every task the test started
    // has ended, every report has arrived.
    std::vector<std::string> allReportsFor(const Device& device) {
        // A settle failure is flagged, but whatever has arrived is still returned.
        EXPECT_TRUE(spawned.settle());
        return reportsFor(device);
    }
    // Starts a pairing run of the device as the panel's button does.
    std::shared_ptr<CloudAuthUpdate> startPairing(const std::shared_ptr<Device>& device,
                                                  BrowserPlatform::Behaviour browser) {
        // A new platform for each pairing run; the fixture's destructor clears it as current.
        platform = std::make_shared<BrowserPlatform>(browser);
        toolkit::Platform::setCurrent(platform);
        auto update = analysed(device);
        // Not the update itself: its own listener would keep it alive for good.
        update->pairState.addListener([this, raw = update.get()] { states.push_back(raw->pairState.value()); });
        // Spawned, not awaited, so the test can watch the pairing while it waits on the clock.
        toolkit::spawn(updater->update(device));
        return update;
    }

    testing_support::SpawnedTasks spawned;
    testing_support::ManualClock clock;
    DeviceManager manager;
    std::shared_ptr<CloudAuthUpdater> updater = std::make_shared<CloudAuthUpdater>(*cloud);
    std::shared_ptr<BrowserPlatform> platform;
    std::vector<CloudPairState> states;
};

TEST_F(CloudAuthUpdaterTest, PairedVolumeIsSignedInOnceAndReportsLoggedIn) {
    const auto device = volumes.paired();
    servers.state().cloud().update(
        [&](sim::CloudContent& content) { content.device(volumes.key(*device))->selectedMaps = {"jura"}; });
    const auto update = analysed(device);
    ASSERT_TRUE(update);
    const auto account = update->account.value();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->numericId, QStringLiteral("1001"));
    EXPECT_EQ(account->deviceSettings->selectedMaps, QStringList{"jura"});
    EXPECT_TRUE(account->deviceSettings->links->frontend && account->deviceSettings->links->maps &&
                account->deviceSettings->links->weather);
    EXPECT_EQ(update->pairState.value(), CloudPairState::notPaired);
    EXPECT_EQ(update->tag(), QStringLiteral("auth"));
    ASSERT_TRUE(reportsArrive(*device, 1));
    const auto report = servers.state().statusReports().back();
    EXPECT_EQ(report["statusId"], "LOGGED_IN");
    EXPECT_TRUE(report["statusValue"].is_null());

    // Later passes find the update and leave it.
    const auto requests = servers.state().log().of("account").size();
    // The same pointer and no new account request: a found update is never signed in again.
    EXPECT_EQ(analysed(device), update);
    EXPECT_EQ(servers.state().log().of("account").size(), requests);

    // A reconnected volume is a new device: signed in and reported again.
    const auto again = testing_support::CloudVolumes::reconnected(*device);
    EXPECT_TRUE(analysed(again)->account.value());
    EXPECT_EQ(allReportsFor(*device), (std::vector<std::string>{"LOGGED_IN", "LOGGED_IN"}));
}

TEST_F(CloudAuthUpdaterTest, FailedSignInAttachesAnUpdateWithoutAccountAndStillReports) {
    // Neither an unpaired volume nor one without a key gets an account. Each still gets an update,
    // so the panel can offer pairing.
    for (const auto& device : {volumes.unpaired(), volumes.withoutKey()}) {
        SCOPED_TRACE(device->rootPath.toStdString());
        log.lines.clear();
        const auto update = analysed(device);
        ASSERT_TRUE(update);
        EXPECT_FALSE(update->account.value());
        EXPECT_EQ(update->pairState.value(), CloudPairState::notPaired);
        EXPECT_TRUE(log.contains(QStringLiteral("☁️ Login failed")));
        EXPECT_EQ(analysed(device), update);  // not tried again
    }
    const auto unpaired = volumes.unpaired();
    analysed(unpaired);
    // Exactly one report is expected for the unpaired key, and no crash line marked 💥.
    EXPECT_EQ(allReportsFor(*unpaired), std::vector<std::string>{"LOGGED_IN"});
    EXPECT_EQ(log.indexOf(QStringLiteral("💥")), -1);
}

// While the cloud cannot be reached nobody knows whether the device is paired: it gets
// no update, so the panel keeps its waiting row and never offers pairing, and its
// sign-in is tried again until the cloud is back.
TEST_F(CloudAuthUpdaterTest, ADeviceTheCloudCouldNotAnswerForWaitsAndSignsInOnceItIsBack) {
    const auto device = volumes.paired();
    manager.devices.setValue(std::make_shared<std::vector<std::shared_ptr<Device>>>(1, device));
    bool offeredPairing = false;
    // Records whether an update without an account was ever attached; that is what would offer
    // pairing.
    device->onChange = [&] {
        const auto update = updateOf(*device);
        offeredPairing = offeredPairing || (update && !update->account.value());
    };
    // With the servers down, analysis retries on the manual clock: first after 5 s, then after 10
    // s.
    servers.stop();
    Updater::startAnalysis(updater, device);
    const auto waiting = [&](const char* next) {
        return pumpUntil([&] { return log.lines.size() > 0 && log.lines.last().endsWith(QLatin1String(next)); });
    };
    ASSERT_TRUE(waiting("next try in 5 s"));
    EXPECT_TRUE(
        log.lines.last().startsWith(QStringLiteral("🔄 Analysis of auth for Tavri B could not reach its server (")));
    clock.advance(5s);
    ASSERT_TRUE(waiting("next try in 10 s"));
    // Still unreachable after one retry, and still no update attached.
    EXPECT_FALSE(updateOf(*device));

    servers.start();
    clock.advance(10s);
    // The retry after the servers restart signs in and attaches the update with its account.
    ASSERT_TRUE(pumpUntil([&] { return updateOf(*device) != nullptr; }));
    EXPECT_TRUE(updateOf(*device)->account.value());
    EXPECT_FALSE(offeredPairing);
    EXPECT_FALSE(log.contains(QStringLiteral("☁️ Login failed")));
    EXPECT_EQ(log.indexOf(QStringLiteral("💥")), -1);
    EXPECT_EQ(allReportsFor(*device), std::vector<std::string>{"LOGGED_IN"});
}

TEST_F(CloudAuthUpdaterTest, PairingInTheBrowserSignsTheDeviceInAgain) {
    const auto device = volumes.unpaired();
    std::optional<bool> runningDuringSignIn;
    std::optional<CloudPairState> stateDuringSignIn;
    const auto update = startPairing(device, BrowserPlatform::Behaviour::fetch);
    // Captured when the second sign-in logs its end. The run must already be out of progress
    // there, while pairState still reads pairing.
    log.onLine = [&](const QString& line) {
        if (line.startsWith(QStringLiteral("☁️ Login finished for "))) {
            runningDuringSignIn = manager.updatesInProgress(*device);
            stateDuringSignIn = update->pairState.value();
        }
    };
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Updating auth for Tavri B")));
    ASSERT_TRUE(pumpUntil([&] { return platform->pageStatus != 0; }));
    EXPECT_EQ(platform->pageStatus, 200);
    EXPECT_EQ(update->pairState.value(), CloudPairState::pairing);
    EXPECT_TRUE(manager.updatesInProgress(*device));  // the 3 seconds are not over
    await(update->cancel());                          // a pairing cannot be stopped
    // 2999 ms is one short of the 3 s wait, so the pairing has not finished yet; the next 1 ms
    // crosses the limit.
    clock.advance(2999ms);
    EXPECT_FALSE(log.contains(QStringLiteral("☁️ Pair finished")));

    clock.advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return update->pairState.value() == CloudPairState::pairFinished; }));
    EXPECT_EQ(states, (std::vector<CloudPairState>{CloudPairState::pairing, CloudPairState::pairFinished}));
    EXPECT_EQ(runningDuringSignIn, false);
    EXPECT_EQ(stateDuringSignIn, CloudPairState::pairing);
    ASSERT_TRUE(update->account.value());
    EXPECT_EQ(update->account.value()->numericId, QStringLiteral("1001"));
    EXPECT_EQ(cloud->isLoggedInSync(*device), update->account.value());
    // One report from the analysis, then PAIRED after the pairing.
    EXPECT_EQ(allReportsFor(*device), (std::vector<std::string>{"LOGGED_IN", "PAIRED"}));
}

TEST_F(CloudAuthUpdaterTest, PageNeverOpenedLeavesThePairingFailed) {
    const auto device = volumes.unpaired();
    const auto update = startPairing(device, BrowserPlatform::Behaviour::ignore);
    ASSERT_TRUE(pumpUntil([&] { return !platform->openedUrls.isEmpty(); }));
    // The page is never fetched, so the cloud never pairs. The pair request itself finishes, but
    // the sign-in after it fails. That gives two Login failed lines, from the analysis and after
    // pairing, and ends in pairFailed.
    clock.advance(3s);
    ASSERT_TRUE(pumpUntil([&] { return update->pairState.value() == CloudPairState::pairFailed; }));
    // The request went through, the sign-in after it did not: pair again.
    EXPECT_TRUE(log.contains(QStringLiteral("☁️ Pair finished")));
    EXPECT_EQ(log.lines.count(QStringLiteral("☁️ Login failed")), 2);
    EXPECT_FALSE(update->account.value());
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_EQ(allReportsFor(*device), std::vector<std::string>{"LOGGED_IN"});
}

TEST_F(CloudAuthUpdaterTest, BrowserThatCannotOpenDoesNotStopThePairing) {
    // autoPair lets the cloud pair without the page, so only the thrown browser error separates
    // this run from a success.
    servers.state().cloud().update([](sim::CloudContent& content) { content.autoPair = true; });
    const auto device = volumes.unpaired();
    const auto update = startPairing(device, BrowserPlatform::Behaviour::fail);
    ASSERT_TRUE(pumpUntil([&] { return update->pairState.value() == CloudPairState::pairFinished; }));
    // One URL is recorded even though opening threw.
    EXPECT_EQ(platform->openedUrls.size(), 1);
    EXPECT_TRUE(update->account.value());
    ASSERT_TRUE(reportsArrive(*device, 2));
    EXPECT_EQ(log.indexOf(QStringLiteral("💥")), -1);
}

TEST_F(CloudAuthUpdaterTest, AnswerWithoutPairAddressFailsWithoutOpeningAnything) {
    const auto device = volumes.unpaired();
    // A token answer with no pair address: pairing must fail before any browser is opened.
    servers.state().setReply("account", "/oauth2/token", sim::Reply::json({{"access_token", "pair-token"}}));
    const auto update = startPairing(device, BrowserPlatform::Behaviour::fetch);
    ASSERT_TRUE(pumpUntil([&] { return update->pairState.value() == CloudPairState::pairFailed; }));
    EXPECT_TRUE(log.contains(QStringLiteral("☁️ Pair failed")));
    EXPECT_TRUE(platform->openedUrls.isEmpty());
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_EQ(states, (std::vector<CloudPairState>{CloudPairState::pairing, CloudPairState::pairFailed}));
}

TEST_F(CloudAuthUpdaterTest, PassesDuringASlowSignInEachSignInAndTheFirstUpdateKeepsItsPairing) {
    const QString drive = volumes.paired()->rootPath;
    // The detector turns the paired volume's drive into a device through the manager.
    manager.detectors = {std::make_shared<AnyVolumeDetector>()};
    // The first token answer trickles in for about a second and a half of real time.
    servers.state().faults().set("account", "/oauth2/token", sim::Fault::slowBody(300ms, 16).once());
    std::vector<std::shared_ptr<DeviceUpdate>> attached;
    manager.refresh(QStringList{drive}, 1);
    ASSERT_EQ(manager.devices.value()->size(), 1u);
    const auto device = manager.devices.value()->front();
    device->onChange = [&] {
        if (attached.empty() || attached.back() != device->getUpdate(*updater))
            attached.push_back(device->getUpdate(*updater));
    };
    // Two seconds on the test clock start the second analysis pass.
    clock.advance(2s);  // the second pass, while the first sign-in waits for its token

    // The second pass's sign-in ends first; a pairing on its update fails meanwhile.
    ASSERT_TRUE(pumpUntil([&] { return attached.size() == 1; }));
    const auto update = updateOf(*device);
    ASSERT_TRUE(update);
    // Clearing the account and setting pairFailed stand for a failed pairing. The slow result must
    // then fill the account without overwriting this pairing state.
    update->account.setValue(nullptr);
    update->pairState.setValue(CloudPairState::pairFailed);
    // Counts both Login finished and Login failed lines, one per sign-in that ended.
    const auto signInsEnded = [&] {
        return std::count_if(log.lines.begin(), log.lines.end(),
                             [](const QString& line) { return line.startsWith(QStringLiteral("☁️ Login")); });
    };
    ASSERT_TRUE(pumpUntil([&] { return signInsEnded() == 2; }));
    ASSERT_TRUE(reportsArrive(*device, 2));

    // The slow sign-in's account stays, on the update that was attached, with its pairing.
    EXPECT_EQ(attached.size(), 1u);
    EXPECT_EQ(updateOf(*device), update);
    EXPECT_TRUE(update->account.value());
    EXPECT_EQ(update->pairState.value(), CloudPairState::pairFailed);
    // Two token requests, one per pass; neither pass reused the other's.
    EXPECT_EQ(servers.state().log().of("account", "/oauth2/token").size(), 2u);
    EXPECT_EQ(allReportsFor(*device), (std::vector<std::string>{"LOGGED_IN", "LOGGED_IN"}));
}

// Refreshing must log one line and send no request to any server.
TEST_F(CloudAuthUpdaterTest, RefreshOnlyLogs) {
    const auto requests = servers.state().log().size();
    await(updater->refresh());
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("🔄 Updater for auth refreshed")});
    EXPECT_EQ(servers.state().log().size(), requests);
}

}  // namespace
