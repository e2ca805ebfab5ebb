/*
 * Tests the main page's cloud panel against simulated account, maps and NOTAM servers. Each case
 * first shapes the server content or sets faults, then plugs a simulated volume in through show()
 * and waits until the device's sign-in has settled. It then reads the panel back into a Shown
 * value and compares the whole value at once. SetUp pairs tavriB 100 and quadrel 101 with the
 * account before the page starts, so other serials come up unpaired unless a case adds them.
 * signIn() fetches the device's CloudAuthUpdate, whose pairState the pairing cases poll, and
 * signInsEnded() reads the shared log to tell when identification passes stop starting new
 * sign-ins.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <algorithm>

#include "sim/cloud_content.h"
#include "sim/device_identity.h"
#include "sim/fault.h"
#include "sim/reply.h"
#include "support/local_files.h"
#include "support/main_page_window.h"
#include "toolkit/picture_view.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/log_manager.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/pages/main_body.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/brand_update_item.h"
#include "updater/ui/widgets/cloud_panel.h"
#include "updater/ui/widgets/update_items.h"
#include "updater/ui/widgets/wrapped_text.h"
#include "updater/updaters/cloud_auth_update.h"
#include "updater/updaters/cloud_auth_updater.h"
#include "updater/uri_store.h"
#include "utils/injector.h"

using quenmar::CloudAuthUpdate;
using quenmar::CloudPairState;
using quenmar::CloudPanel;
using quenmar::sim::CloudContent;
using quenmar::sim::CloudDevice;
using quenmar::sim::DeviceIdentity;
using quenmar::sim::Fault;
using quenmar::sim::Reply;
using testing_support::MainPageWindow;
using testing_support::SimulatedServers;
using testing_support::volume;

namespace {

// The account that SetUp and the rows case pair every known device with.
constexpr std::uint64_t account = 1001;

// What the panel shows, read back from its blocks.
struct Shown {
    // True when the panel is hidden or is an empty box; shown() then returns with every other
    // field left false.
    bool empty = false;
    bool loggingIn = false;
    bool syncRows = false;
    bool settings = false;
    bool pairing = false;
    // Filled, together with pairActive and spinner, only while the pairing view is visible;
    // otherwise these keep their defaults, so an expected Shown needs to name only the blocks it
    // expects.
    QString pairCaption{};
    bool pairActive = false;
    bool spinner = false;

    // The defaulted comparison lets EXPECT_EQ compare whole panel states; operator<< below prints
    // both sides when they differ.
    bool operator==(const Shown&) const = default;
};

// Prints every field, so a failed comparison of two Shown values shows each state in full; the
// caption goes through std::string for the stream.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << "{empty " << shown.empty << ", loggingIn " << shown.loggingIn << ", syncRows " << shown.syncRows
               << ", settings " << shown.settings << ", pairing " << shown.pairing << ", \""
               << shown.pairCaption.toStdString() << "\" active " << shown.pairActive << ", spinner " << shown.spinner
               << "}";
}

class CloudPanelTest : public ::testing::Test {
protected:
    // Both paired devices go into the cloud content before start(); a case that plugs any other
    // serial meets a device the cloud has not paired, unless the case adds it.
    void SetUp() override {
        servers.state().cloud().update([](CloudContent& content) {
            content.devices = {CloudDevice::paired(DeviceIdentity::keyFor("tavriB", 100), account),
                               CloudDevice::paired(DeviceIdentity::keyFor("quadrel", 101), account)};
        });
        page.start();
    }

    quenmar::MainPageState& state() { return page.state(); }
    CloudPanel& panel() { return *page.mainBody().cloudPanel(); }

    // Null both while the device has no update from the cloud sign-in updater and when its update
    // is of another type, because dynamic_pointer_cast yields null in either case.
    std::shared_ptr<CloudAuthUpdate> signIn(const quenmar::Device& device) {
        return std::dynamic_pointer_cast<CloudAuthUpdate>(device.getUpdate(state().cloudAuthUpdater));
    }

    // Whether every sign-in of the volume at root has ended. Each identification pass
    // that finds its device without a sign-in update starts one; the passes, 2 s apart,
    // overlap a slower sign-in, and the last sign-in to end stays attached. So each pass
    // logged from the volume's identification up to the first "☁️ Login" line after it
    // is matched by a "☁️ Login" line.
    static bool signInsEnded(const QString& root) {
        // The whole log so far, split into one line per element; earlier plugs in the same test
        // leave their lines before this volume's lines.
        const QStringList lines = quenmar::Injector::get<quenmar::LogManager>().content().split(u'\n');
        const QString identified = QStringLiteral("📱 Drive ") + root + QStringLiteral(" identified as ");
        // Only the first identification of this root counts; lines before it belong to other
        // volumes or earlier passes.
        const auto first =
            std::find_if(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(identified); });
        if (first == lines.end())
            return false;
        // The identification itself is the first pass, so one sign-in counts as started before the
        // loop begins.
        int started = 1;
        int ended = 0;
        // Before the first Login line, each drive detection is one more pass that may start a
        // sign-in; after it, detections are ignored. Example: identified, detected, detected,
        // Login, Login gives started 3 and ended 2, so the result stays false until a third Login
        // line appears.
        for (auto line = std::next(first); line != lines.end(); ++line) {
            if (line->contains(QStringLiteral("☁️ Login")))
                ++ended;
            else if (ended == 0 && line->contains(QStringLiteral("🔌 Drives detected:")))
                ++started;
        }
        return ended >= started;
    }

    // Plugs a volume in and waits until its sign-ins have ended (or, with waitForSignIn
    // false, only until the page shows the device).
    std::shared_ptr<quenmar::Device> show(const char* model, int serial, bool waitForSignIn = true) {
        // plug returns the volume's root path, which ties the selected device to this volume
        // rather than to one left from an earlier case.
        const QString root = page.plug(volume(model, serial));
        std::shared_ptr<quenmar::Device> device;
        EXPECT_TRUE(page.waitFor([&] {
            device = state().selectedDevice;
            // With waitForSignIn false, the wait ends as soon as the device is selected, which
            // lets the stalled-token case see the panel in the middle of signing in.
            return device && device->rootPath == root && (!waitForSignIn || (signIn(*device) && signInsEnded(root)));
        })) << root.toStdString();
        // Lets the page finish rebuilding after the last state change, so callers read the widgets
        // in their final form.
        page.settle();
        return device;
    }

    Shown shown() {
        page.settle();
        CloudPanel& cloud = panel();
        Shown result;
        // A hidden panel also counts as empty, so a device whose panel is hidden reads the same as
        // an empty box.
        result.empty = cloud.isEmptyBox() || !cloud.isVisible();
        if (result.empty)
            return result;
        result.loggingIn = cloud.loggingIn()->isVisible();
        result.syncRows = cloud.syncRows()->isVisible();
        result.settings = cloud.settingsButton()->isVisible();
        result.pairing = cloud.pairingView()->isVisible();
        if (result.pairing) {
            result.pairCaption = cloud.pairButton()->params().text;
            // A button without onPressed does nothing when pressed, so turning the callback into a
            // bool tells whether a press would act.
            result.pairActive = static_cast<bool>(cloud.pairButton()->params().onPressed);
            result.spinner = cloud.pairingProgress()->isVisible();
        }
        return result;
    }

    // Fetches the sign-in update again on every poll, because a later sign-in can attach a new
    // update to the device.
    bool waitForPairState(const quenmar::Device& device, CloudPairState wanted) {
        return page.waitFor([&] {
            const auto update = signIn(device);
            return update && update->pairState.value() == wanted;
        });
    }

    // Declared before page, which is built from it; members are destroyed in reverse order, so the
    // window goes before the servers it talks to.
    SimulatedServers servers;
    MainPageWindow page{servers};
};

// The stalled token endpoint holds the sign-in, so the panel stays in its logging-in block;
// clearing the fault and releasing the stall lets the sign-in end in the signed-in rows.
TEST_F(CloudPanelTest, WaitsWhileTheDeviceSignsIn) {
    servers.state().faults().set("account", "/oauth2/token", Fault::stall());
    const auto device = show("tavriB", 100, false);
    EXPECT_EQ(shown(), (Shown{.loggingIn = true}));
    EXPECT_EQ(panel().title()->text(), QStringLiteral("Kivara Cloud"));
    EXPECT_EQ(panel().loggingIn()->params().title, QStringLiteral("Logging in ..."));
    EXPECT_EQ(panel().loggingIn()->iconView()->picture(), state().assetManager.iconProgress);
    EXPECT_FALSE(panel().loggingIn()->button()->isVisible());
    page.saveScreenshot();
    servers.state().faults().clear("account", "/oauth2/token");
    servers.state().releaseStalls();
    ASSERT_TRUE(page.waitFor([&] { return signIn(*device) != nullptr; }));
    EXPECT_EQ(shown(), (Shown{.syncRows = true, .settings = true}));
}

TEST_F(CloudPanelTest, SignedInShowsTheSyncRowsAndOpensTheDevicePage) {
    const auto device = show("tavriB", 100);
    EXPECT_EQ(shown(), (Shown{.syncRows = true, .settings = true}));
    EXPECT_EQ(panel().settingsButton()->width(), 70);
    page.saveScreenshot();

    // The frontend link comes from the device settings the account returned; the click must open
    // exactly that address and nothing else.
    const auto settings = signIn(*device)->account.value()->deviceSettings;
    ASSERT_TRUE(settings && settings->links && settings->links->frontend);
    QTest::mouseClick(panel().settingsButton(), Qt::LeftButton);
    EXPECT_EQ(page.platform().openedUrls, QList<QUrl>({QUrl(*settings->links->frontend)}));
}

// rows lists the titles of the visible rows in the panel's order.
struct RowsCase {
    const char* name;
    const char* model;
    int serial;
    std::vector<std::string> integrations;
    QStringList rows;
};

// The weather and NOTAM rows need a Tavri and the account's integration of that kind.
TEST_F(CloudPanelTest, SyncRowsFollowTheModelAndTheIntegrations) {
    // Each case pairs its own serial, 110 to 112, with the account, so every plug meets a device
    // that is already paired.
    const RowsCase cases[] = {
        {"tavriWeatherOnly", "tavriB", 110, {"weather"}, {"Flights", "Waypoints", "Kivara maps", "Weather"}},
        {"tavriBoth", "tavriB", 111, {"weather", "notam"}, {"Flights", "Waypoints", "Kivara maps", "Weather", "NOTAM"}},
        {"drovoBoth", "drovo", 112, {"weather", "notam"}, {"Flights", "Waypoints", "Kivara maps"}},
    };
    for (const RowsCase& each : cases) {
        SCOPED_TRACE(each.name);
        servers.state().cloud().update([&](CloudContent& content) {
            content.devices.push_back(CloudDevice::paired(DeviceIdentity::keyFor(each.model, each.serial), account));
            auto& integrations = content.accounts[0].integrations;
            // Starts from the default integrations and keeps only the kinds the case names, so any
            // kind left out is removed from the account.
            integrations = CloudContent::defaults().accounts[0].integrations;
            std::erase_if(integrations, [&](const auto& integration) {
                return std::find(each.integrations.begin(), each.integrations.end(), integration.type) ==
                       each.integrations.end();
            });
        });
        const auto device = show(each.model, each.serial);
        ASSERT_EQ(shown(), (Shown{.syncRows = true, .settings = true}));
        QStringList rows;
        // Walks the five rows in display order and collects only the visible ones, so the list
        // compares directly with each.rows.
        for (const quenmar::UpdateItem* row : std::initializer_list<const quenmar::UpdateItem*>{
                 panel().flightsRow(), panel().collectionsRow(), panel().mapsRow(), panel().weatherRow(),
                 panel().notamRow()})
            if (row->isVisible()) {
                rows.append(row->titleText()->text());
                // Each visible row must be bound to the device just shown, not to the device of an
                // earlier case.
                EXPECT_EQ(row->device(), device);
            }
        EXPECT_EQ(rows, each.rows);
        page.saveScreenshot(QString::fromLatin1(each.name));
        // Deleting the volume folder unplugs the device; waiting for the selection to clear keeps
        // this device out of the next case.
        ASSERT_TRUE(QDir(device->rootPath).removeRecursively());
        ASSERT_TRUE(page.waitFor([&] { return state().selectedDevice == nullptr; }));
    }
}

// The devices list is answered empty, so the signed-in account brings no device settings; the
// settings button still shows, but a click on it opens nothing.
TEST_F(CloudPanelTest, AnAccountWithoutTheDevicePageOpensNothing) {
    servers.state().setReply(
        "account", "/v1/accounts/me/devices",
        quenmar::sim::Reply::json({{"total", 0}, {"_embedded", {{"rel:devices", nlohmann::json::array()}}}}));
    show("tavriB", 100);
    EXPECT_EQ(shown(), (Shown{.syncRows = true, .settings = true}));
    QTest::mouseClick(panel().settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(page.platform().openedUrls.isEmpty());
}

// Even with an account, a quadrel gets no cloud panel: the panel is hidden, not filled.
TEST_F(CloudPanelTest, AQuadrelShowsNothingEvenSignedIn) {
    const auto device = show("quadrel", 101);
    ASSERT_TRUE(signIn(*device)->account.value());
    EXPECT_EQ(shown(), (Shown{.empty = true}));
    EXPECT_FALSE(panel().isVisible());
    page.saveScreenshot();
}

TEST_F(CloudPanelTest, PairingAnUnpairedDevice) {
    // With autoPair set, the pairing started by the button ends in pairFinished and the next state
    // is the signed-in one.
    servers.state().cloud().update([](CloudContent& content) { content.autoPair = true; });
    const auto device = show("tavriB", 200);
    EXPECT_EQ(shown(), (Shown{.pairing = true, .pairCaption = "PAIR YOUR DEVICE", .pairActive = true}));
    EXPECT_EQ(panel().pairButton()->size(), QSize(122, 16));
    EXPECT_TRUE(panel().pairButton()->params().invert);
    EXPECT_EQ(panel().learnMoreButton()->size(), QSize(90, 16));
    EXPECT_TRUE(panel().pairingText()->text().startsWith(QStringLiteral("Pair your device with Kivara")));
    // The buttons end at the panel's right edge, the pair button last.
    EXPECT_EQ(panel().pairButton()->mapTo(&panel(), QPoint(panel().pairButton()->width(), 0)).x(), panel().width());
    page.saveScreenshot(QStringLiteral("offered"));

    QTest::mouseClick(panel().learnMoreButton(), Qt::LeftButton);
    // Learn more opens the pairing-info address from the uri store as the first opened URL; the
    // pairing page below becomes the second.
    EXPECT_EQ(page.platform().openedUrls, QList<QUrl>({QUrl(state().uriStore.pairingInfo)}));

    // While the pairing runs (the browser's 3 seconds), the button looks the same
    // and does nothing, and the spinner turns.
    QTest::mouseClick(panel().pairButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForPairState(*device, CloudPairState::pairing));
    EXPECT_EQ(shown(),
              (Shown{.pairing = true, .pairCaption = "PAIR YOUR DEVICE", .pairActive = false, .spinner = true}));
    // The pairing page opens once the pairing request has been answered.
    EXPECT_TRUE(page.waitFor([&] { return page.platform().openedUrls.size() == 2; }));
    page.saveScreenshot(QStringLiteral("pairing"));
    // A second press while pairing must not start another pairing; the count of opened URLs
    // staying at 2 checks this.
    QTest::mouseClick(panel().pairButton(), Qt::LeftButton);

    ASSERT_TRUE(waitForPairState(*device, CloudPairState::pairFinished));
    EXPECT_EQ(shown(), (Shown{.syncRows = true, .settings = true}));
    EXPECT_EQ(page.platform().openedUrls.size(), 2) << "one pairing only";
    page.saveScreenshot(QStringLiteral("paired"));
}

// requestFails makes the token endpoint answer 500 while the pairing runs.
struct FailedPairing {
    const char* name;
    bool requestFails;
};

TEST_F(CloudPanelTest, AFailedPairingOffersToPairAgain) {
    const FailedPairing cases[] = {
        // The service refuses the pairing request.
        {"refused", true},
        // The page was never completed: the sign-in after it still finds no account.
        {"notCompleted", false},
    };
    // Serials from 301 upward, none of them paired in SetUp, so each plug is offered pairing.
    int serial = 300;
    for (const FailedPairing& each : cases) {
        SCOPED_TRACE(each.name);
        const auto device = show("tavriB", ++serial);
        ASSERT_EQ(shown().pairCaption, QStringLiteral("PAIR YOUR DEVICE"));
        if (each.requestFails)
            servers.state().faults().set("account", "/oauth2/token", Fault::status(500));
        QTest::mouseClick(panel().pairButton(), Qt::LeftButton);
        ASSERT_TRUE(waitForPairState(*device, CloudPairState::pairFailed));
        EXPECT_EQ(shown(), (Shown{.pairing = true, .pairCaption = "PAIR AGAIN", .pairActive = true}));
        page.saveScreenshot(QString::fromLatin1(each.name));
        // Cleared in both cases, so the next case signs in normally.
        servers.state().faults().clear("account", "/oauth2/token");
        ASSERT_TRUE(QDir(device->rootPath).removeRecursively());
        ASSERT_TRUE(page.waitFor([&] { return state().selectedDevice == nullptr; }));
    }
}

// A map, weather map or NOTAM file whose address is no secure web address is still
// missing from the device: its row goes on offering the update, and a run refuses
// the address, writing and deleting nothing.
TEST_F(CloudPanelTest, ARefusedAddressKeepsItsRowOffering) {
    // Plain http, so every address built from it fails the secure-address check.
    const std::string refused = "http://files.example.net/";
    // Builds a one-feature catalogue reply whose file, 10 bytes long, lies at the refused address.
    const auto catalogue = [&](const std::string& key, const char* suffix) {
        return Reply::json(
            {{"features", {{{"properties", {{"key", key}, {"url", refused + key + suffix}, {"size", 10}}}}}}});
    };
    servers.state().setReply("maps", "/v1/catalogues/maps", catalogue("alps", ".tdb"));
    servers.state().setReply("maps", "/v1/catalogues/weather", catalogue("wind", ".wdb"));
    servers.state().setReply("notam", "/gpsaerodataapi.asp",
                             Reply::json({{"download", "proceed"}, {"URL", refused + "104233.cub"}}));
    servers.state().cloud().update([](CloudContent& content) {
        // Selects the map and the weather map on the paired tavriB 100, so their rows have a file
        // to offer.
        CloudDevice& selecting = *content.device(DeviceIdentity::keyFor("tavriB", 100));
        selecting.selectedMaps = {"alps"};
        selecting.selectedWeatherMaps = {"wind"};
    });
    // Each entry pairs a row getter with the device folder its file would land in and the log line
    // its refusal writes.
    const struct {
        quenmar::UpdateItem* (*row)(CloudPanel&);
        const char* folder;
        QString refusal;
    } rows[] = {
        {[](CloudPanel& cloud) -> quenmar::UpdateItem* { return cloud.mapsRow(); }, "Kivara Maps",
         QStringLiteral("🔄 Skipped the map \"alps\": its address is no secure web address")},
        {[](CloudPanel& cloud) -> quenmar::UpdateItem* { return cloud.weatherRow(); }, "Kivara Maps/weather",
         QStringLiteral("🔄 Skipped the map \"wind\": its address is no secure web address")},
        {[](CloudPanel& cloud) -> quenmar::UpdateItem* { return cloud.notamRow(); }, "Kivara Cloud/GPSAeroData",
         QStringLiteral("🔄 Skipped the NOTAM file: its address is no secure web address")},
    };
    const auto device = show("tavriB", 100);
    // A row offers the update when the row and its button are visible, the caption reads UPDATE
    // and the button has an action.
    const auto offers = [&](const quenmar::UpdateItem& row) {
        const auto* button = row.button();
        return row.isVisible() && button->isVisible() && button->params().text == QStringLiteral("UPDATE") &&
               button->params().onPressed;
    };
    // Waits until all three rows offer at the same time, because each catalogue answer arrives on
    // its own.
    ASSERT_TRUE(page.waitFor(
        [&] { return std::ranges::all_of(rows, [&](const auto& each) { return offers(*each.row(panel())); }); }));
    page.saveScreenshot();
    const auto& log = quenmar::Injector::get<quenmar::LogManager>();
    for (const auto& each : rows) {
        SCOPED_TRACE(each.folder);
        const QString folder = QDir(device->rootPath).filePath(QString::fromLatin1(each.folder));
        // The folder's entries before the run, compared afterwards to show that nothing was
        // written or deleted.
        const QStringList before = testing_support::entriesOf(folder);
        QTest::mouseClick(each.row(panel())->button(), Qt::LeftButton);
        ASSERT_TRUE(page.waitFor(
            [&] { return log.content().contains(each.refusal) && !state().deviceManager.updatesInProgress(*device); }));
        EXPECT_EQ(testing_support::entriesOf(folder), before);
        page.settle();
        // Settles first, so the row is read after the page has rebuilt from the ended run.
        EXPECT_TRUE(offers(*each.row(panel())));
    }
}

}  // namespace
