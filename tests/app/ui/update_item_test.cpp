/*
 * Checks what the update rows of a device page show, and how they react to clicks, by building a
 * device, attaching an update object at a chosen progress and hosting the row in a window. The
 * UpdateRowTest fixture registers a test updater with the device manager in SetUp, and its shown
 * helper settles the host before reading the status, icon and button back, so each check sees the
 * row after pending work has run. The table-driven tests pass each case through expectRow, which
 * makes a new device per case so no update carries over. The other tests click the row's button
 * and pump events until the updater or subscription reacts, and they count repaints, sample bar
 * colours and query accessibility.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

#include "cloud/cloud.h"
#include "cloud/cloud_server_config.h"
#include "cloud/kivara_map.h"
#include "cloud/weather_map.h"
#include "support/event_counter.h"
#include "support/pump.h"
#include "support/widget_host.h"
#include "toolkit/picture_view.h"
#include "toolkit/subscription.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_progress_bar.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/update_items.h"
#include "updater/updaters/airport_update.h"
#include "updater/updaters/airport_updater.h"
#include "updater/updaters/airspace_update.h"
#include "updater/updaters/airspace_updater.h"
#include "updater/updaters/cloud_collection_update.h"
#include "updater/updaters/cloud_collection_updater.h"
#include "updater/updaters/cloud_flight_update.h"
#include "updater/updaters/cloud_flight_updater.h"
#include "updater/updaters/cloud_map_sync_update.h"
#include "updater/updaters/cloud_maps_updater.h"
#include "updater/updaters/cloud_notam_update.h"
#include "updater/updaters/cloud_notam_updater.h"
#include "updater/updaters/cloud_weather_updater.h"
#include "updater/updaters/map_sync.h"
#include "updater/updaters/software_update.h"
#include "updaters/test_updater.h"
#include "utils/server_config.h"

using quenmar::AssetManager;
using quenmar::Device;
using quenmar::DeviceManager;
using quenmar::SoftwareUpdate;
using quenmar::UpdateItem;
using quenmar::UpdateRows;
using test_updater::TestUpdater;
using testing_support::EventCounter;
using testing_support::WidgetHost;

namespace {

// Used as a version and as a progress value; the tables expect a NaN version to read up-to-date
// and a NaN progress to read 0 %.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// What a row shows, read back from its widgets.
struct Shown {
    QString status;  // the status text, or the percentage while running
    // Pointer to the AssetManager member whose picture the row's icon equals; it stays null when
    // none of the five listed icons matches, so the comparison with the expected member then
    // fails.
    const AssetManager::PictureRef AssetManager::*icon;
    QString button;  // empty without a button
};

// A device of the updater's tag with the rows' assets, shown in a window.
class UpdateRowTest : public ::testing::Test {
protected:
    // Registers updater_ with manager_ before any row is built, and gives tests that do not go
    // through expectRow a default device in the temporary folder.
    void SetUp() override {
        manager_.registerUpdater(updater_);
        device_ = Device::create(quenmar::DeviceType::tavriB, folder_.path(), QStringLiteral("123"));
    }

    // Settles the host first, so text, visibility and icon are read after any pending refresh or
    // layout has been applied.
    Shown shown(UpdateItem& row) {
        host_.settle();
        Shown result{};
        // isVisibleTo asks relative to the row, so the answer does not depend on the host window
        // itself being on screen.
        const bool running = row.progressBar()->isVisibleTo(&row);
        result.status = running ? row.percentText()->text() : row.statusText()->text();
        // Compares pictures, not members; if two of these members held equal pictures, the later
        // one in this list would be reported.
        for (auto icon : {&AssetManager::iconProgress, &AssetManager::iconCheckmark, &AssetManager::iconExclamation,
                          &AssetManager::iconDownload, &AssetManager::iconUpload})
            if (row.iconView()->picture() == assets_.*icon)
                result.icon = icon;
        // A hidden button reports an empty string even if it still holds caption text, matching
        // the empty expected button in the tables.
        result.button = row.button()->isVisibleTo(&row) ? row.button()->params().text : QString();
        return result;
    }

    using RowMaker = std::function<UpdateItem*(std::shared_ptr<Device> device)>;

    // Shows a new device holding update (none: nothing attached) at progress in the
    // row that make builds, checks what it shows and saves it as name.
    void expectRow(const char* name, const RowMaker& make, std::shared_ptr<quenmar::DeviceUpdate> update,
                   std::optional<double> progress, const QString& title, const Shown& expected) {
        // Failures inside this call are reported under the case name.
        SCOPED_TRACE(name);
        // A new device per case, so an update set by an earlier case cannot leak into this one.
        device_ = Device::create(quenmar::DeviceType::tavriB, folder_.path(), QStringLiteral("123"));
        // With no update the device is left with nothing attached, which the firmware table
        // expects to read "waiting for update".
        if (update) {
            // Progress is set before the update is attached, so the row sees it from its first
            // refresh.
            update->progress.setValue(progress);
            device_->setUpdate(update);
        }
        // The unique_ptr deletes the row when the case ends, so rows from earlier cases do not
        // stay in the host.
        std::unique_ptr<UpdateItem> row(host_.add(make(device_)));
        const Shown result = shown(*row);
        EXPECT_EQ(row->titleText()->text(), title);
        EXPECT_EQ(result.status, expected.status);
        EXPECT_EQ(result.icon, expected.icon);
        EXPECT_EQ(result.button, expected.button);
        // Each screenshot is named after its case, so the saved images line up with the table
        // rows.
        host_.saveScreenshot(QString::fromLatin1(name));
    }

    // Declared first, so it is destroyed after every other member; the devices use its path.
    QTemporaryDir folder_;
    AssetManager assets_;
    DeviceManager manager_;
    // Built with SoftwareUpdate's tag, matching the firmware updates most tests attach to device_.
    std::shared_ptr<TestUpdater> updater_ = std::make_shared<TestUpdater>(SoftwareUpdate::softwareTag);
    std::shared_ptr<Device> device_;
    // Members are destroyed in reverse order, so host_ goes first, before the assets, manager and
    // updater that its rows were built from. The pixel samples in ProgressBarFillsItsShare depend
    // on the width this size gives the bar.
    WidgetHost host_{QSize(420, 64)};
};

// One firmware row: attached says whether an update exists at all, current and latest are the
// versions (empty latest means none offered), installer marks the installer as already copied, and
// progress is the running share.
struct FirmwareCase {
    const char* name;
    bool attached;
    double current;
    std::optional<double> latest;
    bool installer;
    std::optional<double> progress;
    Shown expected;
};

TEST_F(UpdateRowTest, FirmwareRowShowsEveryState) {
    // An offer appears only when latest is a real number above current; a NaN or missing version
    // reads up-to-date. Progress is rounded and clamped, so 0.125 shows 13 %, 1.7 shows 100 % and
    // -0.3 shows 0 %, while NaN and infinity both show 0 %, not 100 %. A copied installer wins
    // over a running job, and a job still running after the versions match keeps its percentage
    // but loses CANCEL.
    const FirmwareCase cases[] = {
        {"waiting", false, 0, {}, false, {}, {"waiting for update", &AssetManager::iconProgress, ""}},
        {"upToDate", true, 8.04, 8.04, false, {}, {"up-to-date", &AssetManager::iconCheckmark, ""}},
        {"offer", true, 8.0, 8.04, false, {}, {"version 8.04 available", &AssetManager::iconExclamation, "UPDATE"}},
        {"offerWhole", true, 7.5, 8.0, false, {}, {"version 8.0 available", &AssetManager::iconExclamation, "UPDATE"}},
        {"runningAt0", true, 8.0, 8.04, false, 0.0, {"0 %", &AssetManager::iconDownload, "CANCEL"}},
        {"runningAtEighth", true, 8.0, 8.04, false, 0.125, {"13 %", &AssetManager::iconDownload, "CANCEL"}},
        {"runningAt1", true, 8.0, 8.04, false, 1.0, {"100 %", &AssetManager::iconDownload, "CANCEL"}},
        {"installerCopied",
         true,
         8.0,
         8.04,
         true,
         {},
         {"up-to-date - please reboot your device", &AssetManager::iconCheckmark, ""}},
        {"installerCopiedWhileRunning",
         true,
         8.0,
         8.04,
         true,
         0.5,
         {"up-to-date - please reboot your device", &AssetManager::iconCheckmark, ""}},
        {"latestNaN", true, 8.0, nan, false, {}, {"up-to-date", &AssetManager::iconCheckmark, ""}},
        {"currentNaN", true, nan, 8.0, false, {}, {"up-to-date", &AssetManager::iconCheckmark, ""}},
        {"noLatest", true, 8.0, {}, false, {}, {"up-to-date", &AssetManager::iconCheckmark, ""}},
        {"runningNoLongerNewer", true, 8.04, 8.04, false, 0.5, {"50 %", &AssetManager::iconDownload, ""}},
        {"progressAbove1", true, 8.0, 8.04, false, 1.7, {"100 %", &AssetManager::iconDownload, "CANCEL"}},
        {"progressBelow0", true, 8.0, 8.04, false, -0.3, {"0 %", &AssetManager::iconDownload, "CANCEL"}},
        {"progressNaN", true, 8.0, 8.04, false, nan, {"0 %", &AssetManager::iconDownload, "CANCEL"}},
        {"progressInfinite",
         true,
         8.0,
         8.04,
         false,
         std::numeric_limits<double>::infinity(),
         {"0 %", &AssetManager::iconDownload, "CANCEL"}},
    };
    // Each firmware row shares the fixture's updater and assets; only the device changes between
    // cases.
    const RowMaker firmware = [&](std::shared_ptr<Device> device) {
        return new UpdateItem(UpdateRows::software, device, *updater_, assets_);
    };
    for (const FirmwareCase& each : cases) {
        // Unattached cases pass nullptr, so expectRow attaches nothing and ignores the progress.
        expectRow(each.name, firmware,
                  each.attached ? std::make_shared<SoftwareUpdate>(each.current, each.latest, each.installer) : nullptr,
                  each.progress, QStringLiteral("Firmware"), each.expected);
    }
}

// The airspace and airport rows, built as the main page builds them: a running job
// whose work is gone reads "up-to-date" and loses its button.
TEST_F(UpdateRowTest, AirspaceAndAirportRowsFollowTheirTable) {
    quenmar::AirspaceUpdater airspaceUpdater;
    quenmar::AirportUpdater airportUpdater;
    quenmar::AirspaceMap twoAreas;
    // Two parsed areas; the parse result is dereferenced, so each name must parse.
    for (const char* name : {"alps_2024-05-01.cub", "jura_2024-04-01.cub"})
        twoAreas.put(*quenmar::AirspaceFile::parse(QString::fromLatin1(name)));
    // update is a factory so each case gets its own update object; expectRow sets progress on it,
    // and the offer and running cases would otherwise share one object.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<quenmar::DeviceUpdate>()> update;
        std::optional<double> progress;
        Shown expected;
    };
    // airspaceCopiedWhileRunning is the case the test's comment names: an empty map at 0.99 reads
    // up-to-date with no button, whereas the airport row at 1.0 still shows 100 % and CANCEL.
    const Case cases[] = {
        {"airspaceNone",
         [] { return std::make_shared<quenmar::AirspaceUpdate>(quenmar::AirspaceMap()); },
         {},
         {"up-to-date", &AssetManager::iconCheckmark, ""}},
        {"airspaceOffer",
         [&] { return std::make_shared<quenmar::AirspaceUpdate>(twoAreas); },
         {},
         {"new airspace available", &AssetManager::iconExclamation, "UPDATE"}},
        {"airspaceRunning",
         [&] { return std::make_shared<quenmar::AirspaceUpdate>(twoAreas); },
         0.25,
         {"25 %", &AssetManager::iconDownload, "CANCEL"}},
        {"airspaceCopiedWhileRunning",
         [] { return std::make_shared<quenmar::AirspaceUpdate>(quenmar::AirspaceMap()); },
         0.99,
         {"up-to-date", &AssetManager::iconCheckmark, ""}},
        {"airportUpdated",
         [] { return std::make_shared<quenmar::AirportUpdate>(true); },
         {},
         {"up-to-date", &AssetManager::iconCheckmark, ""}},
        {"airportOffer",
         [] { return std::make_shared<quenmar::AirportUpdate>(false); },
         {},
         {"new airports available", &AssetManager::iconExclamation, "UPDATE"}},
        {"airportRunning",
         [] { return std::make_shared<quenmar::AirportUpdate>(false); },
         1.0,
         {"100 %", &AssetManager::iconDownload, "CANCEL"}},
    };
    const RowMaker airspaceRow = [&](std::shared_ptr<Device> device) {
        return new quenmar::AirspaceUpdateItem(device, airspaceUpdater, assets_);
    };
    const RowMaker airportRow = [&](std::shared_ptr<Device> device) {
        return new quenmar::AirportUpdateItem(device, airportUpdater, assets_);
    };
    for (const Case& each : cases) {
        const std::shared_ptr<quenmar::DeviceUpdate> update = each.update();
        // The row is picked by the update's tag; any tag other than the airspace one goes to the
        // airport row.
        const bool airspace = update->tag() == quenmar::AirspaceUpdate::airspaceTag;
        expectRow(each.name, airspace ? airspaceRow : airportRow, update, each.progress,
                  airspace ? QStringLiteral("Airspace") : QStringLiteral("Airports"), each.expected);
    }
}

// The cloud rows: the counted lists give the offer ("flight" stays singular), what
// is only to delete does not count, and a running upload shows the upload icon.
TEST_F(UpdateRowTest, CloudRowsFollowTheirTable) {
    // All five cloud updaters below are built on this one cloud object.
    quenmar::CloudServerConfig config{QStringLiteral("release"), quenmar::ServerConfig::current()};
    quenmar::Cloud cloud{config};
    quenmar::CloudFlightUpdater flightUpdater(cloud);
    quenmar::CloudCollectionUpdater collectionUpdater(cloud);
    quenmar::CloudMapsUpdater mapsUpdater(cloud);
    quenmar::CloudWeatherUpdater weatherUpdater(cloud);
    quenmar::CloudNotamUpdater notamUpdater(cloud);
    // A minimal feature with a key, url and size, enough for the map and weather fromJson calls
    // used below.
    const auto feature = [](const char* key) {
        return quenmar::ordered_json{
            {"properties", {{"key", key}, {"url", "https://maps.example/file"}, {"size", 10}}}};
    };
    std::vector<quenmar::MapRecord> threeMaps;
    for (const char* key : {"alps", "jura", "tatra"})
        threeMaps.push_back(quenmar::KivaraMap::fromJson(feature(key)));
    std::vector<quenmar::MapRecord> twoRegions{quenmar::WeatherMap::fromJson(feature("europe")),
                                               quenmar::WeatherMap::fromJson(feature("alps"))};
    // One file to delete, used to show that deletions alone do not make an offer.
    const QStringList stale{QStringLiteral("old.tdb")};
    const quenmar::DateTime morning = quenmar::DateTime::local(2024, 5, 1, 9);
    const std::vector<quenmar::Flight> twoFlights{{QStringLiteral("a.igc"), std::nullopt, morning},
                                                  {QStringLiteral("b.igc"), std::nullopt, morning}};
    std::vector<quenmar::Collection> threeCollections;
    for (const char* id : {"1", "2", "3"})
        threeCollections.push_back({QString::fromLatin1(id), QStringLiteral("Alps"), morning, morning});
    // Flight updates and collection updates are built through these helpers so the cases only name
    // the lists that matter.
    const auto flights = [&](std::vector<quenmar::Flight> toUpload) {
        return std::make_shared<quenmar::CloudFlightUpdate>(std::move(toUpload), nullptr);
    };
    const auto collections = [&](std::vector<quenmar::Collection> toDownload, QStringList toDelete) {
        return std::make_shared<quenmar::CloudCollectionUpdate>(std::move(toDownload), std::move(toDelete),
                                                                quenmar::SyncHistory(), nullptr);
    };
    quenmar::Notam notam;
    notam.url = QStringLiteral("https://notam.example/file.cub");

    // The enum's order must match the rows array, since each case's row is used as an index into
    // it.
    enum class Row { flights, collections, maps, weather, notam };
    struct Case {
        const char* name;
        Row row;
        std::function<std::shared_ptr<quenmar::DeviceUpdate>()> update;
        std::optional<double> progress;
        Shown expected;
    };
    // Counts come from the download or upload list: two flights read "found 2 flight to upload",
    // three collections and three maps read 3, and a delete list with an empty download list reads
    // up-to-date. A running flight upload shows the upload icon, a running map sync the download
    // icon.
    const Case cases[] = {
        {"flightsOffer",
         Row::flights,
         [&] { return flights(twoFlights); },
         {},
         {"found 2 flight to upload", &AssetManager::iconExclamation, "UPDATE"}},
        {"flightsRunning",
         Row::flights,
         [&] { return flights(twoFlights); },
         0.5,
         {"50 %", &AssetManager::iconUpload, "CANCEL"}},
        {"flightsNone",
         Row::flights,
         [&] { return flights({}); },
         {},
         {"up-to-date", &AssetManager::iconCheckmark, ""}},
        {"collectionsOffer",
         Row::collections,
         [&] { return collections(threeCollections, {}); },
         {},
         {"found 3 collections to download", &AssetManager::iconExclamation, "UPDATE"}},
        {"collectionsOnlyToDelete",
         Row::collections,
         [&] { return collections({}, stale); },
         {},
         {"up-to-date", &AssetManager::iconCheckmark, ""}},
        {"mapsOffer",
         Row::maps,
         [&] { return std::make_shared<quenmar::CloudMapsUpdate>(quenmar::MapSync::maps(), threeMaps, stale); },
         {},
         {"found 3 maps to download", &AssetManager::iconExclamation, "UPDATE"}},
        {"mapsOnlyToDelete",
         Row::maps,
         [&] {
             // An empty download list with one stale file: the row must not offer an update just
             // to delete.
             return std::make_shared<quenmar::CloudMapsUpdate>(quenmar::MapSync::maps(),
                                                               std::vector<quenmar::MapRecord>(), stale);
         },
         {},
         {"up-to-date", &AssetManager::iconCheckmark, ""}},
        {"mapsRunning",
         Row::maps,
         [&] { return std::make_shared<quenmar::CloudMapsUpdate>(quenmar::MapSync::maps(), threeMaps, stale); },
         0.5,
         {"50 %", &AssetManager::iconDownload, "CANCEL"}},
        {"weatherOffer",
         Row::weather,
         [&] {
             return std::make_shared<quenmar::CloudWeatherUpdate>(quenmar::MapSync::weather(), twoRegions,
                                                                  QStringList());
         },
         {},
         {"found 2 regions to download", &AssetManager::iconExclamation, "UPDATE"}},
        {"notamOffer",
         Row::notam,
         [&] { return std::make_shared<quenmar::CloudNotamUpdate>(notam, QStringList()); },
         {},
         {"update available", &AssetManager::iconExclamation, "UPDATE"}},
        {"notamWithoutDescriptor",
         Row::notam,
         [&] { return std::make_shared<quenmar::CloudNotamUpdate>(std::nullopt, QStringList()); },
         {},
         {"up-to-date", &AssetManager::iconCheckmark, ""}},
    };
    // Pairs of title and row maker in the same order as the Row enum; the title is what expectRow
    // expects in the row's title text.
    const std::pair<const char*, RowMaker> rows[] = {
        {"Flights",
         [&](std::shared_ptr<Device> device) { return new quenmar::FlightUploadItem(device, flightUpdater, assets_); }},
        {"Waypoints",
         [&](std::shared_ptr<Device> device) {
             return new quenmar::CollectionSyncItem(device, collectionUpdater, assets_);
         }},
        {"Kivara maps",
         [&](std::shared_ptr<Device> device) { return new quenmar::MapsSyncItem(device, mapsUpdater, assets_); }},
        {"Weather",
         [&](std::shared_ptr<Device> device) { return new quenmar::WeatherSyncItem(device, weatherUpdater, assets_); }},
        {"NOTAM",
         [&](std::shared_ptr<Device> device) { return new quenmar::NotamSyncItem(device, notamUpdater, assets_); }},
    };
    for (const Case& each : cases) {
        // Casts the enum to an index into rows; reordering either one alone gives rows the wrong
        // titles and makers.
        const auto& [title, make] = rows[static_cast<int>(each.row)];
        expectRow(each.name, make, each.update(), each.progress, QString::fromLatin1(title), each.expected);
    }
}

// Sampled colours of the bar: filled part in the brand colour, the rest in the
// track colour; the percentage follows the bar with a gap.
TEST_F(UpdateRowTest, ProgressBarFillsItsShare) {
    // The same offer as the firmware table, set at 0.125 so the filled part is an eighth of the
    // bar.
    auto update = std::make_shared<SoftwareUpdate>(8.0, 8.04, false);
    update->progress.setValue(0.125);
    device_->setUpdate(update);
    auto* row = host_.add(new UpdateItem(UpdateRows::software, device_, *updater_, assets_));
    host_.settle();
    quenmar::BrandProgressBar* bar = row->progressBar();
    EXPECT_EQ(bar->height(), 8);
    // The filled part's width in pixels, rounded as the bar is expected to round it; for a bar 300
    // pixels wide this gives 38.
    const int filled = qRound(bar->width() * 0.125);
    // Sampled halfway into the filled part and in the bar's middle row, since the bar is 8 pixels
    // high.
    EXPECT_EQ(host_.colorAt(bar, QPoint(filled / 2, 4)).rgba(), 0xFF266A9Du);
    // Four pixels past the filled part, far enough that rounding at its edge cannot change the
    // sample.
    EXPECT_EQ(host_.colorAt(bar, QPoint(filled + 4, 4)).rgba(), 0xFFF0F5F8u);
    EXPECT_EQ(host_.colorAt(bar, QPoint(bar->width() - 2, 4)).rgba(), 0xFFF0F5F8u);
    // QRect::right() is left plus width minus one, so one more is subtracted to count the pixels
    // between them; a bar ending at 299 and a percentage starting at 316 give 16.
    EXPECT_EQ(row->percentText()->geometry().left() - bar->geometry().right() - 1, 16);
    host_.saveScreenshot();
}

// A running row given every step of a long copy: it repaints only when its
// percentage or the bar's filled part in whole pixels changes, and needs a new
// layout only when its percentage takes another width.
TEST_F(UpdateRowTest, RunningRowRepaintsOnlyForWhatDrawsDifferently) {
    auto update = std::make_shared<SoftwareUpdate>(8.0, 8.04, false);
    update->progress.setValue(0.0);
    device_->setUpdate(update);
    auto* row = host_.add(new UpdateItem(UpdateRows::software, device_, *updater_, assets_));
    host_.settle();
    // Paints are counted on the row, layout requests on the host window, from here on only, so the
    // setup's own painting is not counted.
    const EventCounter paints(*row, QEvent::Paint);
    const EventCounter layouts(host_.window(), QEvent::LayoutRequest);
    const quenmar::BrandProgressBar& bar = *row->progressBar();
    QString percent = row->percentText()->text();
    // The starting values each step is compared against; they are updated at the end of every
    // step.
    int filled = bar.filledWidth();
    int width = row->percentText()->sizeHint().width();
    int percents = 0;
    int widths = 0;
    int changes = 0;
    // Ten thousand steps make many more progress changes than whole percentages or filled pixels,
    // so redundant repaints would show up in the counts.
    constexpr int steps = 10000;
    for (int step = 1; step <= steps; ++step) {
        update->progress.setValue(double(step) / steps);
        // The row only reads the new progress when refresh is called.
        row->refresh();
        // Each step may be painted (and laid out) before the next.
        QCoreApplication::processEvents();
        const bool newPercent = row->percentText()->text() != percent;
        // changes counts the steps where something drawn differs, the upper bound for paints.
        if (newPercent || bar.filledWidth() != filled)
            ++changes;
        percents += newPercent;
        // A width change happens only when the number of digits changes, as from "9 %" to "10 %",
        // so widths stays below percents.
        widths += row->percentText()->sizeHint().width() != width;
        percent = row->percentText()->text();
        filled = bar.filledWidth();
        width = row->percentText()->sizeHint().width();
    }
    // The last step sets progress to exactly 1.0, so the row must end at 100 % with the bar fully
    // filled.
    EXPECT_EQ(percent, QStringLiteral("100 %"));
    EXPECT_EQ(filled, bar.width());
    EXPECT_GT(paints.count(), 0);
    EXPECT_LE(paints.count(), changes);
    EXPECT_LT(widths, percents);
    EXPECT_LE(layouts.count(), widths);
    host_.saveScreenshot();
}

TEST_F(UpdateRowTest, ButtonStartsTheUpdateOnceThenCancelsIt) {
    auto update = std::make_shared<SoftwareUpdate>(8.0, 8.04, false);
    device_->setUpdate(update);
    auto* row = host_.add(new UpdateItem(UpdateRows::software, device_, *updater_, assets_));
    host_.settle();
    // An offer without progress shows UPDATE, so the first click starts a run.
    ASSERT_TRUE(row->button()->isVisible());
    QTest::mouseClick(row->button(), Qt::LeftButton);
    // updater_->done is set by the test updater once a run has started; the click works through
    // queued events, hence the pumping.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return static_cast<bool>(updater_->done); }));
    EXPECT_TRUE(manager_.updatesInProgress(*device_));
    // Starting from the button does not analyse the device again.
    EXPECT_EQ(updater_->analysed.size(), 0u);

    // The click reads the progress as it is then, not as the row last showed it.
    updater_->done = nullptr;
    update->progress.setValue(0.3);
    // The row has not been refreshed, so it still shows UPDATE even though progress is now set.
    EXPECT_EQ(row->button()->params().text, QStringLiteral("UPDATE"));
    host_.saveScreenshot();
    QTest::mouseClick(row->button(), Qt::LeftButton);
    // The click saw progress and cancelled instead of starting: progress is cleared and done stays
    // null.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !update->progress.value(); }));
    EXPECT_FALSE(updater_->done);

    // Between two of its steps a run may show no progress: a click cancels it all the same.
    QTest::mouseClick(row->button(), Qt::LeftButton);
    // The third click starts a second run, since progress was cleared by the cancel.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return static_cast<bool>(updater_->done); }));
    // Clears progress as a run does between two steps, while the run is still in progress.
    update->progress.setValue(std::nullopt);
    QTest::mouseClick(row->button(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !manager_.updatesInProgress(*device_); }));
    // Exactly two runs: the first click and the third; the cancelling clicks started none.
    EXPECT_EQ(updater_->runs, 2);
}

// The cancel goes on after the click: it holds the update it cancels, also when the
// row has moved to another device and nothing else holds that update any more.
TEST_F(UpdateRowTest, ACancelHoldsItsUpdateUntilItHasEnded) {
    quenmar::AirspaceUpdater airspaceUpdater;
    quenmar::AirspaceMap oneArea;
    oneArea.put(*quenmar::AirspaceFile::parse(QStringLiteral("alps_2024-05-01.cub")));
    auto update = std::make_shared<quenmar::AirspaceUpdate>(oneArea);
    // The subscription stands for the running job; the row's cancel is expected to cancel it, and
    // closing it ends the job.
    const auto running = std::make_shared<toolkit::Subscription>();
    update->subscription = running;
    update->progress.setValue(0.5);
    device_->setUpdate(update);
    auto* row = host_.add(new quenmar::AirspaceUpdateItem(device_, airspaceUpdater, assets_));
    host_.settle();
    // Progress is set, so the button offers CANCEL rather than UPDATE.
    ASSERT_EQ(row->button()->params().text, QStringLiteral("CANCEL"));
    QTest::mouseClick(row->button(), Qt::LeftButton);
    ASSERT_TRUE(running->isCancelled());

    // A weak pointer watches the update without keeping it alive.
    const std::weak_ptr<quenmar::AirspaceUpdate> cancelled = update;
    // The test drops its own reference, and the next two lines replace the device and move the
    // row, so none of these still reach the update.
    update.reset();
    device_ = Device::create(quenmar::DeviceType::tavriB, folder_.path(), QStringLiteral("456"));
    row->setDevice(device_);
    // Still alive at this point, so the pending cancel must be what holds it.
    ASSERT_FALSE(cancelled.expired());
    running->close();
    // Once the subscription is closed the cancel ends and releases the update, which then expires.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return cancelled.expired(); }));
}

TEST_F(UpdateRowTest, ButtonIsNamedByCaptionAndDescribedByRowTitle) {
    // An offer, so the button shows UPDATE.
    device_->setUpdate(std::make_shared<SoftwareUpdate>(8.0, 8.04, false));
    auto* row = host_.add(new UpdateItem(UpdateRows::software, device_, *updater_, assets_));
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(row->button());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("UPDATE"));
    // The button's description is the row title, which tells rows apart when several buttons share
    // the caption UPDATE.
    EXPECT_EQ(button->text(QAccessible::Description), QStringLiteral("Firmware"));
    QAccessibleInterface* rowInterface = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(rowInterface, nullptr);
    EXPECT_EQ(rowInterface->role(), QAccessible::Grouping);
    EXPECT_TRUE(rowInterface->actionInterface() == nullptr || rowInterface->actionInterface()->actionNames().isEmpty());
}

TEST_F(UpdateRowTest, RefreshReadsTheUpdateObjectAgain) {
    auto* row = host_.add(new UpdateItem(UpdateRows::software, device_, *updater_, assets_));
    // A device with no update reads as waiting.
    EXPECT_EQ(shown(*row).status, QStringLiteral("waiting for update"));
    auto update = std::make_shared<SoftwareUpdate>(8.0, 8.04, false);
    // Attaching the update alone is not checked; refresh is what makes the row read the device's
    // update again.
    device_->setUpdate(update);
    row->refresh();
    EXPECT_EQ(shown(*row).button, QStringLiteral("UPDATE"));
    update->progress.setValue(0.5);
    row->refresh();
    EXPECT_EQ(shown(*row).status, QStringLiteral("50 %"));
    // Marking the installer as copied wins over the running progress of 0.5, so the status
    // switches and the button disappears.
    update->latestInstaller.setValue(true);
    row->refresh();
    EXPECT_EQ(shown(*row).status, QStringLiteral("up-to-date - please reboot your device"));
    EXPECT_EQ(shown(*row).button, QString());
    host_.saveScreenshot();
}

}  // namespace
