/*
 * Checks, for each updater the main page shows, that every way its run can end leaves the device
 * with no update running, the row offering its update again, and EJECT ejecting without a dialog.
 * A table describes each updater: how to reach it and its row's button, the caption offered, the
 * server it talks to, the path it writes under the volume, and the endings to try. For each ending
 * the fixture registers a fresh device in the simulated cloud, plugs its volume and waits for the
 * row. It then arranges the ending's server fault, reply or unwritable path, clicks the button,
 * waits for the run to end, clears the faults and ejects.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "sim/cloud_content.h"
#include "sim/device_identity.h"
#include "sim/fault.h"
#include "sim/maker_paths.h"
#include "sim/reply.h"
#include "support/main_page_window.h"
#include "toolkit/error_zone.h"
#include "toolkit/overlay.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/log_manager.h"
#include "updater/ui/pages/general_panel.h"
#include "updater/ui/pages/main_body.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/cloud_panel.h"
#include "updater/ui/widgets/update_items.h"
#include "updater/updaters/airport_updater.h"
#include "updater/updaters/airspace_updater.h"
#include "updater/updaters/cloud_auth_updater.h"
#include "updater/updaters/cloud_collection_updater.h"
#include "updater/updaters/cloud_flight_updater.h"
#include "updater/updaters/cloud_maps_updater.h"
#include "updater/updaters/cloud_notam_updater.h"
#include "updater/updaters/cloud_weather_updater.h"
#include "updater/updaters/device_update.h"
#include "updater/updaters/software_updater.h"
#include "updater/updaters/updater.h"
#include "utils/injector.h"

using quenmar::MainBody;
using quenmar::sim::CloudContent;
using quenmar::sim::CloudDevice;
using quenmar::sim::DeviceIdentity;
using quenmar::sim::Fault;
using testing_support::MainPageWindow;
using testing_support::SimulatedServers;
using testing_support::volume;

// Every way a run ends (done, cancelled, failed) leaves its device without a
// running update: progress absent, the row offering its update again, and EJECT
// ejecting at once, without asking.

namespace {

// The simulated cloud account that paired devices are registered with.
constexpr std::uint64_t kAccount = 1001;

enum class Ending { cancel, serverError, cutConnection, refusedContent, unwritableVolume };

// Gives each ending a name for SCOPED_TRACE. The trailing return covers values outside the listed
// enumerators.
const char* nameOf(Ending ending) {
    switch (ending) {
    case Ending::cancel:
        return "cancel";
    case Ending::serverError:
        return "server error";
    case Ending::cutConnection:
        return "cut connection";
    case Ending::refusedContent:
        return "refused content";
    case Ending::unwritableVolume:
        return "unwritable volume";
    }
    return "";
}

// One updater as the page shows it: its row's button, and what its run needs.
struct UpdaterCase {
    const char* name;
    // Returns the case's updater, either a member of the page state or one registered with the
    // Injector.
    quenmar::Updater& (*updater)(quenmar::MainPageState& state);
    // Returns the case's row button from the main body. The test casts it to BrandButton.
    QWidget* (*button)(MainBody& body);
    // The caption of the button once the row offers its update.
    const char* offer;
    // The server that answers the run's requests.
    const char* server;
    // Below the volume root: what the run writes, replaced by a link out of the volume.
    const char* written;
    // Where the server answers what the run must refuse, and that answer; null when
    // the run refuses nothing.
    const char* refusedPath;
    const char* refusedBody;
    std::vector<Ending> endings;
    // A run whose requests fail still completes its pass (each item stays offered).
    bool passCompletes = false;
    // False only for pairing, whose device is registered unpaired so the row offers "PAIR AGAIN".
    bool paired = true;
};

// gtest calls this to print a parameter, so failures name the case instead of dumping its bytes.
void PrintTo(const UpdaterCase& each, std::ostream* out) { *out << each.name; }

template <typename T>
quenmar::Updater& registered(quenmar::MainPageState&) {
    return quenmar::Injector::get<T>();
}

QWidget* pairButton(MainBody& body) { return body.cloudPanel()->pairButton(); }

// The four endings that need no refused reply, shared by the cases without a refusedPath.
const std::vector<Ending> kDownloads = {Ending::cancel, Ending::serverError, Ending::cutConnection,
                                        Ending::unwritableVolume};

// Only cases with a refusedPath list refusedContent. Pairing tries only a server error; weather
// tries cancel and server error; flights adds a cut connection.
const UpdaterCase kCases[] = {
    {"software",
     [](quenmar::MainPageState& state) -> quenmar::Updater& { return state.softwareUpdater; },
     [](MainBody& body) -> QWidget* { return body.generalPanel()->softwareRow()->button(); },
     "UPDATE",
     "download",
     "UpdateTavri.exe",
     quenmar::sim::MakerPaths::tavriInstaller.data(),
     "",
     {Ending::cancel, Ending::serverError, Ending::cutConnection, Ending::refusedContent, Ending::unwritableVolume}},
    {"airspace", [](quenmar::MainPageState& state) -> quenmar::Updater& { return state.airspaceUpdater; },
     [](MainBody& body) -> QWidget* { return body.generalPanel()->airspaceRow()->button(); }, "UPDATE", "cache",
     "Airfields and Airspace/Kivara Cloud", nullptr, nullptr, kDownloads},
    {"airports",
     [](quenmar::MainPageState& state) -> quenmar::Updater& { return state.airportUpdater; },
     [](MainBody& body) -> QWidget* { return body.generalPanel()->airportRow()->button(); },
     "UPDATE",
     "cache",
     "Airfields and Airspace",
     quenmar::sim::MakerPaths::airportArchive.data(),
     "not the published archive",
     {Ending::cancel, Ending::serverError, Ending::cutConnection, Ending::refusedContent, Ending::unwritableVolume}},
    {"flights",
     registered<quenmar::CloudFlightUpdater>,
     [](MainBody& body) -> QWidget* { return body.cloudPanel()->flightsRow()->button(); },
     "UPDATE",
     "flights",
     nullptr,
     nullptr,
     nullptr,
     {Ending::cancel, Ending::serverError, Ending::cutConnection},
     true},
    {"waypoints", registered<quenmar::CloudCollectionUpdater>,
     [](MainBody& body) -> QWidget* { return body.cloudPanel()->collectionsRow()->button(); }, "UPDATE", "assets",
     "Kivara Cloud/Waypoints and Tasks", nullptr, nullptr, kDownloads},
    {"maps", registered<quenmar::CloudMapsUpdater>,
     [](MainBody& body) -> QWidget* { return body.cloudPanel()->mapsRow()->button(); }, "UPDATE", "maps", "Kivara Maps",
     nullptr, nullptr, kDownloads, true},
    {"weather",
     registered<quenmar::CloudWeatherUpdater>,
     [](MainBody& body) -> QWidget* { return body.cloudPanel()->weatherRow()->button(); },
     "UPDATE",
     "maps",
     "Kivara Maps/weather",
     nullptr,
     nullptr,
     {Ending::cancel, Ending::serverError},
     true},
    {"notam", registered<quenmar::CloudNotamUpdater>,
     [](MainBody& body) -> QWidget* { return body.cloudPanel()->notamRow()->button(); }, "UPDATE", "notam",
     "Kivara Cloud/GPSAeroData", nullptr, nullptr, kDownloads},
    {"pairing",
     [](quenmar::MainPageState& state) -> quenmar::Updater& { return state.cloudAuthUpdater; },
     pairButton,
     "PAIR AGAIN",
     "account",
     nullptr,
     nullptr,
     nullptr,
     {Ending::serverError},
     false,
     false},
};

class RunEndingsTest : public ::testing::TestWithParam<UpdaterCase> {
protected:
    // The cloud is cut to one map and one weather map before start, so show() can select
    // content.maps[0] and content.weatherMaps[0].
    void SetUp() override {
        servers.state().cloud().update([](CloudContent& content) {
            content.maps.resize(1);
            content.weatherMaps.resize(1);
        });
        page.start();
    }

    quenmar::MainPageState& state() { return page.state(); }
    QString logText() { return quenmar::Injector::get<quenmar::LogManager>().content(); }

    // Plugs a device in, paired with the account (selecting the maps) or not, and
    // waits until the case's row has its update.
    std::shared_ptr<quenmar::Device> show(int serial) {
        const UpdaterCase& each = GetParam();
        servers.state().cloud().update([&](CloudContent& content) {
            // The device key comes from the model name and serial. A paired device keeps that key
            // and gains the account.
            CloudDevice device = CloudDevice::unpaired(DeviceIdentity::keyFor("tavriB", serial));
            if (each.paired)
                device = CloudDevice::paired(device.key, kAccount);
            device.selectedMaps = {content.maps[0].key};
            device.selectedWeatherMaps = {content.weatherMaps[0].key};
            content.devices.push_back(std::move(device));
        });
        // The device is registered in the cloud before its volume is plugged, so the page finds it
        // when the volume is listed.
        const QString root = page.plug(volume("tavriB", serial));
        std::shared_ptr<quenmar::Device> device;
        // Waits until the selected device is on this root and has an update from both the case's
        // updater and the pairing updater.
        EXPECT_TRUE(page.waitFor([&] {
            device = state().selectedDevice;
            return device && device->rootPath == root && device->getUpdate(each.updater(state())) &&
                   device->getUpdate(state().cloudAuthUpdater);
        })) << root.toStdString();
        page.settle();
        return device;
    }

    // What the run of this ending will meet.
    void arrange(Ending ending, const quenmar::Device& device) {
        // Each branch returns the result of the void setter. The ASSERT in the last branch returns
        // only from arrange.
        const UpdaterCase& each = GetParam();
        auto& faults = servers.state().faults();
        switch (ending) {
        case Ending::cancel:
            // A slow body keeps the run going long enough for the cancel below. "*" applies the
            // fault to every path on that server.
            return faults.set(each.server, "*", Fault::slowBody());
        case Ending::serverError:
            return faults.set(each.server, "*", Fault::status(500));
        case Ending::cutConnection:
            return faults.set(each.server, "*", Fault::dropMidBody());
        case Ending::refusedContent:
            // Replaces the answer at the refused path with the case's body.
            return servers.state().setReply(each.server, each.refusedPath, quenmar::sim::Reply::file(each.refusedBody));
        case Ending::unwritableVolume: {
            const QString inside = QDir(device.rootPath).filePath(QString::fromLatin1(each.written));
            // Removes the written file or folder and puts in its place a link to the temporary
            // folder outside the volume.
            QFileInfo(inside).isDir() ? QDir(inside).removeRecursively() : QFile::remove(inside);
            ASSERT_TRUE(QFile::link(outside.path(), inside));
            return;
        }
        }
    }

    bool ejected(const quenmar::Device& device) {
        // An ejected volume shows up as a folder of the same name under ".ejected" in the volume
        // folder.
        return QFileInfo(
                   QDir(page.volumes()).filePath(QStringLiteral(".ejected/") + QFileInfo(device.rootPath).fileName()))
            .isDir();
    }

    SimulatedServers servers;
    MainPageWindow page{servers};
    // The link target for unwritable volumes; it is removed with the fixture.
    QTemporaryDir outside;
};

TEST_P(RunEndingsTest, EveryEndingLeavesNothingRunningAndEjectsAtOnce) {
    const UpdaterCase& each = GetParam();
    // Pre-incremented, so the first device is 701. Each ending gets its own serial and device, so
    // earlier runs do not affect later ones.
    int serial = 700;
    for (const Ending ending : each.endings) {
        SCOPED_TRACE(nameOf(ending));
        const auto device = show(++serial);
        ASSERT_TRUE(device);
        const auto update = device->getUpdate(each.updater(state()));
        auto* button = dynamic_cast<quenmar::BrandButton*>(each.button(page.mainBody()));
        ASSERT_TRUE(button && button->isVisible());
        arrange(ending, *device);
        // Log length before the click; mid(logged) then looks only at what this run logged.
        const qsizetype logged = logText().size();

        QTest::mouseClick(button, Qt::LeftButton);
        // Started (and registered as running); a run may also end at once.
        EXPECT_TRUE(logText().mid(logged).contains(QStringLiteral("Updating %1 for ").arg(update->tag())));
        // What the row's button does while the run shows its progress, and the eject
        // dialog's "Eject" at any time.
        if (ending == Ending::cancel)
            toolkit::spawn(update, update->cancel());
        // The run has ended once the manager reports nothing in progress for the device and the
        // update's progress is empty.
        ASSERT_TRUE(page.waitFor(
            [&] { return !state().deviceManager.updatesInProgress(*device) && !update->progress.value(); }));
        // Faults and the refused reply are cleared so the next device's listing and run meet a
        // normal server.
        servers.state().faults().clearAll();
        if (each.refusedPath)
            servers.state().clearReply(each.server, each.refusedPath);

        page.settle();
        // The button is fetched again after settling, since the row may be rebuilt.
        button = dynamic_cast<quenmar::BrandButton*>(each.button(page.mainBody()));
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->params().text, QString::fromLatin1(each.offer));
        if (!each.passCompletes) {
            EXPECT_FALSE(logText().mid(logged).contains(QStringLiteral("Update of %1 done").arg(update->tag())));
        }

        QTest::mouseClick(page.mainBody().generalPanel()->ejectRow(), Qt::LeftButton);
        // No overlay on top of the frame right after the click shows that eject asked nothing.
        EXPECT_EQ(toolkit::Overlay::topmost(state().frame()), nullptr);
        ASSERT_TRUE(page.waitFor([&] { return ejected(*device) && state().selectedDevice == nullptr; }));
    }
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(EachUpdater, RunEndingsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UpdaterCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
