/*
 * Drives the whole main page, shown in a MainPageWindow, against simulated servers. The cases plug
 * volumes, read the device card, general panel, cloud panel, header, news footer and side menu,
 * and follow the eject, selection, rebuild and self-update dialog flows. MainPageTest::show waits
 * until the selected device matches the plugged root and has its updates attached. dialog() reads
 * the topmost overlay, press() clicks a dialog button by its caption, and ejected() looks for the
 * folder that the simulated eject moves aside. RunningUpdateTest adds a device whose firmware
 * download the server holds after its first piece, and it cancels every update at teardown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <semaphore>

#include "bridge/native_usb_detector.h"
#include "sim/device_identity.h"
#include "sim/fault.h"
#include "sim/maker_paths.h"
#include "support/event_counter.h"
#include "support/fake_runner.h"
#include "support/focus_ring.h"
#include "support/held_flushes.h"
#include "support/ink.h"
#include "support/loop_watch.h"
#include "support/main_page_window.h"
#include "toolkit/off_loop.h"
#include "toolkit/overlay.h"
#include "toolkit/page_frame.h"
#include "toolkit/picture_view.h"
#include "updater/devices/device.h"
#include "updater/log_manager.h"
#include "updater/settings.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_dialog.h"
#include "updater/ui/pages/device_card.h"
#include "updater/ui/pages/general_panel.h"
#include "updater/ui/pages/header_bar.h"
#include "updater/ui/pages/main_body.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/pages/news_footer.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/cloud_panel.h"
#include "updater/ui/widgets/tap_box.h"
#include "updater/ui/widgets/update_items.h"
#include "updater/ui/widgets/wrapped_text.h"
#include "updater/updaters/cloud_auth_update.h"
#include "updater/updaters/cloud_auth_updater.h"
#include "updater/updaters/software_updater.h"
#include "updater/uri_store.h"
#include "utils/injector.h"
#include "utils/process_exit.h"

using quenmar::CloudAuthUpdate;
using quenmar::MainBody;
using quenmar::sim::Fault;
using testing_support::areaIn;
using testing_support::EventCounter;
using testing_support::expectInk;
using testing_support::MainPageWindow;
using testing_support::SimulatedServers;
using testing_support::volume;

namespace {

using namespace std::chrono_literals;

// The strongest ink of a text as drawn: the pixel farthest from the white page.
QRgb inkOf(QWidget* text, MainPageWindow& page) {
    return testing_support::inkIn(page.image(), testing_support::areaIn(text, &page.window()));
}

class MainPageTest : public ::testing::Test {
protected:
    quenmar::MainPageState& state() { return page.state(); }
    MainBody& body() { return page.mainBody(); }

    // Plugs a volume in and waits until the page shows it with its sign-in settled.
    std::shared_ptr<quenmar::Device> show(quenmar::sim::VolumeOptions options) {
        const QString root = page.plug(std::move(options));
        std::shared_ptr<quenmar::Device> device;
        EXPECT_TRUE(page.waitFor([&] {
            device = state().selectedDevice;
            // A device that cannot be updated never gets a cloud sign-in, so the wait asks for one
            // only when isUpdateable() is true.
            return device && device->rootPath == root && device->getUpdate(state().softwareUpdater) &&
                   (!device->isUpdateable() || device->getUpdate(state().cloudAuthUpdater));
        })) << root.toStdString();
        page.settle();
        return device;
    }

    // The dialog on top of the window, or null.
    quenmar::BrandDialog* dialog() {
        // Null when no overlay is open or when the top one holds something other than a
        // BrandDialog, since dynamic_cast yields null then.
        toolkit::Overlay* top = toolkit::Overlay::topmost(state().frame());
        return top ? dynamic_cast<quenmar::BrandDialog*>(top->content()) : nullptr;
    }

    // Moved aside by the volume folder's eject.
    bool ejected(const quenmar::Device& device) {
        // The simulated eject moves the volume into .ejected under the volumes folder and keeps
        // its folder name.
        return QFileInfo(
                   QDir(page.volumes()).filePath(QStringLiteral(".ejected/") + QFileInfo(device.rootPath).fileName()))
            .isDir();
    }

    void press(quenmar::BrandDialog* shown, const QString& caption) {
        // Clicks the first button whose caption matches; returning at the click means the failure
        // below fires only when no caption matches.
        for (quenmar::BrandButton* button : shown->buttons())
            if (button->params().text == caption)
                return QTest::mouseClick(button, Qt::LeftButton);
        ADD_FAILURE() << "no button " << caption.toStdString();
    }

    SimulatedServers servers;
    MainPageWindow page{servers};
};

TEST_F(MainPageTest, WithoutDeviceTheCardAloneAsksToConnectOne) {
    // bringToFrontCalls counts across the whole run, so each check compares it with the value read
    // before the step.
    const int raised = fake_runner::bringToFrontCalls;
    page.start();
    // Nothing to show: the window stays where it is (minimised after a start at log-in).
    EXPECT_EQ(fake_runner::bringToFrontCalls, raised);
    EXPECT_EQ(state().selectedDevice, nullptr);
    EXPECT_TRUE(state().devices && state().devices->empty());
    const quenmar::DeviceCard* card = body().deviceCard();
    EXPECT_TRUE(card->connectHint()->isVisible());
    EXPECT_FALSE(card->name()->isVisible());
    EXPECT_FALSE(body().generalPanel()->isVisible());
    EXPECT_EQ(card->picture()->picture(), state().assetManager.picture(QStringLiteral("assets/device_unknown.png")));
    EXPECT_EQ(card->picture()->height(), 64);
    // Centred in the body.
    const QRect shown = card->picture()->geometry().united(card->connectHint()->geometry());
    const QPoint middle = card->mapTo(&body(), shown.center());
    EXPECT_NEAR(middle.x(), body().width() / 2, 2);
    EXPECT_NEAR(middle.y(), body().height() / 2, 2);

    expectInk(inkOf(card->helpLink(), page), 0xFF538BB3);
    QTest::mouseClick(card->helpLink(), Qt::LeftButton);
    EXPECT_EQ(page.platform().openedUrls, QList<QUrl>({QUrl(state().uriStore.helpInfo)}));
    page.saveScreenshot();
}

// airspace and airport say which general rows show; cloudPanel and emptyHalf say what fills the
// right half, and at most one of the two is true.
struct DeviceCase {
    const char* name;
    const char* model;
    int serial;
    const char* title;
    const char* serialLine;
    bool airspace;
    bool airport;
    bool cloudPanel;
    bool emptyHalf;
};

TEST_F(MainPageTest, EachModelShowsItsCardRowsAndPanels) {
    page.start();
    // Serial 0 is a device without a serial: its line reads N/A, it gets no cloud panel and no
    // airspace or airport rows, and the right half stays empty.
    const DeviceCase cases[] = {
        {"tavri", "tavriB", 123, "Tavri B", "software serial: 123", true, true, true, false},
        {"drovo", "drovo", 456, "Drovo", "software serial: 456", true, false, true, false},
        {"quadrel", "quadrel", 789, "Quadrel", "software serial: 789", false, false, false, false},
        {"serialZero", "tavriB", 0, "Tavri B", "software serial: N/A", false, false, false, true},
    };
    for (const DeviceCase& each : cases) {
        SCOPED_TRACE(each.name);
        const int raised = fake_runner::bringToFrontCalls;
        const auto device = show(volume(each.model, each.serial));
        ASSERT_TRUE(device);
        // Showing a device raises the window once and removing it raises it once more, so the
        // count grows by two in each case.
        EXPECT_EQ(fake_runner::bringToFrontCalls, raised + 1);
        const quenmar::DeviceCard* card = body().deviceCard();
        EXPECT_EQ(card->name()->text(), QString::fromLatin1(each.title));
        EXPECT_EQ(card->serialLine()->text(), QString::fromLatin1(each.serialLine));
        EXPECT_EQ(card->picture()->picture(), state().assetManager.picture(device->type.picture));
        // The card sits 32 from the body's top left, the same margin that separates the two halves
        // below.
        EXPECT_EQ(card->mapTo(&body(), QPoint(0, 0)), QPoint(32, 32));
        const quenmar::GeneralPanel* general = body().generalPanel();
        EXPECT_TRUE(general->softwareRow()->isVisible());
        EXPECT_EQ(general->airspaceRow()->isVisible(), each.airspace);
        EXPECT_EQ(general->airportRow()->isVisible(), each.airport);
        EXPECT_EQ(general->ejectRow()->statusText()->text(),
                  QStringLiteral("you can safely remove your device by clicking here."));
        expectInk(inkOf(general->ejectRow()->titleText(), page), 0xFF266A9D);
        EXPECT_EQ(body().cloudPanel()->isVisible(), each.cloudPanel);
        EXPECT_EQ(body().emptyHalf()->isVisible(), each.emptyHalf);
        if (each.cloudPanel || each.emptyHalf) {
            // The two halves split the width, 32 apart.
            const QWidget* right = each.cloudPanel ? static_cast<QWidget*>(body().cloudPanel()) : body().emptyHalf();
            EXPECT_NEAR(general->width(), right->width(), 1);
            EXPECT_EQ(right->x() - general->geometry().right() - 1, 32);
        } else {
            // With no right half, the general panel takes the body's width less two margins and
            // the gap; for example, a body 800 wide leaves 704.
            EXPECT_EQ(general->width(), body().width() - 2 * 32 - 32);
        }
        page.saveScreenshot(QString::fromLatin1(each.name));
        ASSERT_TRUE(QDir(device->rootPath).removeRecursively());
        ASSERT_TRUE(page.waitFor([&] { return state().selectedDevice == nullptr; }));
        EXPECT_EQ(fake_runner::bringToFrontCalls, raised + 2);
    }
}

// The header's four items each open the side menu; a click on the scrim closes it,
// and so does every change of page.
TEST_F(MainPageTest, HeaderItemsOpenTheMenuAndAPageChangeClosesIt) {
    page.start();
    toolkit::PageFrame& frame = *state().frame();
    const MainBody* mainBody = &body();
    const auto& items = state().header()->items();
    // Four header items; the last one carries the version and build in its accessible name.
    ASSERT_EQ(items.size(), 4u);
    for (quenmar::TapBox* item : items) {
        SCOPED_TRACE(item->accessibleName().toStdString());
        ASSERT_FALSE(frame.isDrawerOpen());
        QTest::mouseClick(item, Qt::LeftButton);
        ASSERT_TRUE(frame.isDrawerOpen());
        EXPECT_EQ(frame.drawer()->geometry(), QRect(0, 0, 304, frame.height()));
        page.saveScreenshot(QStringLiteral("open"));
        // Clicks the scrim near the window's right edge, outside the 304-wide drawer, which closes
        // it.
        QTest::mouseClick(toolkit::Overlay::topmost(&frame), Qt::LeftButton, {},
                          QPoint(frame.width() - 10, frame.height() / 2));
        EXPECT_FALSE(frame.isDrawerOpen());
    }
    EXPECT_EQ(items[3]->accessibleName(), QStringLiteral("v5.0   build 2021.3.7"));

    QTest::mouseClick(items[0], Qt::LeftButton);
    // The page shown already: nobody hears of it, the menu stays open.
    state().page.setValue(quenmar::UpdaterPage::main);
    page.settle();
    EXPECT_TRUE(frame.isDrawerOpen());
    // A real change of page closes the drawer at once, before any settle.
    state().page.setValue(quenmar::UpdaterPage::settings);
    EXPECT_FALSE(frame.isDrawerOpen());
    page.settle();
    EXPECT_NE(state().shownBody(), mainBody);
    state().pageMenu.closeMenu();
    EXPECT_FALSE(frame.isDrawerOpen());
    state().page.setValue(quenmar::UpdaterPage::main);
    page.settle();
    EXPECT_EQ(state().shownBody(), mainBody);
}

// The window keeps the runner's smallest size on every page: what does not fit
// scrolls, and a device that arrives does not make the window grow.
TEST_F(MainPageTest, EveryPageFitsTheSmallestWindowAndScrollsWhatDoesNot) {
    // The runner's smallest window size, which every page is checked against.
    const QSize smallest(800, 600);
    page.start();
    page.window().resize(smallest);
    page.settle();
    show(volume("tavriB", 100));
    EXPECT_EQ(page.window().size(), smallest);
    const struct {
        quenmar::UpdaterPage shown;
        const char* name;
    } pages[] = {{quenmar::UpdaterPage::main, "main"},
                 {quenmar::UpdaterPage::restore, "restore"},
                 {quenmar::UpdaterPage::settings, "settings"},
                 {quenmar::UpdaterPage::support, "support"}};
    for (const auto& each : pages) {
        SCOPED_TRACE(each.name);
        state().page.setValue(each.shown);
        page.settle();
        // Not squeezed: a body taller than the window keeps its height and scrolls.
        QWidget* shown = state().shownBody();
        ASSERT_NE(shown, nullptr);
        // Each body keeps at least its minimum height, so whatever lies beyond the window scrolls
        // instead of being squeezed.
        EXPECT_GE(shown->height(), shown->minimumSizeHint().height());
        page.saveScreenshot(QString::fromLatin1(each.name));
    }
    // The window's least size must fit within 800 by 600; otherwise an arriving device could force
    // the window to grow.
    const QSize least = page.window().minimumSizeHint();
    EXPECT_LE(least.width(), smallest.width());
    EXPECT_LE(least.height(), smallest.height());
    EXPECT_EQ(page.window().size(), smallest);
}

TEST_F(MainPageTest, FooterShowsTwoLinesOfTheNewsAndOpensItsLink) {
    servers.state().updateContent([](quenmar::sim::MakerContent& content) {
        // Three copies of a long sentence, far more than two lines' worth, so the description has
        // to be cut.
        content.news = {
            {"Tavri firmware 8.05 released", "https://news.example.org/tavri-8-05",
             QString(3, QLatin1Char(' '))
                 .replace(QLatin1Char(' '),
                          QStringLiteral(
                              "Faster start-up, new airspace warnings, a thermal assistant that centres for you, a "
                              "new flight log viewer, and many more improvements that the pilots asked for. "))
                 .toStdString(),
             "Tue, 01 Jun 2021 09:00:00 +0000"}};
    });
    page.start();
    const quenmar::NewsFooter& footer = *state().footer();
    ASSERT_TRUE(footer.news()->isVisible());
    EXPECT_EQ(footer.title()->text(), QStringLiteral("Tavri firmware 8.05 released"));
    const QStringList lines = footer.description()->shownLines();
    ASSERT_EQ(lines.size(), 2);
    // The second shown line ends in U+2026, the ellipsis that marks the cut.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    // The height is exactly two line spacings, so no part of a third line shows.
    EXPECT_EQ(footer.description()->height(), 2 * footer.description()->fontMetrics().lineSpacing());
    page.saveScreenshot();

    // The click lands near the footer's top right, inside the footer but away from the text.
    QTest::mouseClick(state().footer(), Qt::LeftButton, {}, QPoint(footer.width() - 4, 4));
    ASSERT_TRUE(page.waitFor([&] { return !page.platform().openedUrls.isEmpty(); }));
    EXPECT_EQ(page.platform().openedUrls, QList<QUrl>({QUrl(QStringLiteral("https://news.example.org/tavri-8-05"))}));
}

TEST_F(MainPageTest, NewsItemWithoutLinkOpensNothing) {
    servers.state().updateContent([](quenmar::sim::MakerContent& content) {
        // An empty link, so a click anywhere on the footer must open nothing.
        content.news = {{"Workshop", "", "Meet the team.", "Thu, 22 Apr 2021 12:00:00 +0000"}};
    });
    page.start();
    auto& footer = *state().footer();
    ASSERT_TRUE(footer.news()->isVisible());
    QTest::mouseClick(&footer, Qt::LeftButton);
    page.settle();
    EXPECT_TRUE(page.platform().openedUrls.isEmpty());
}

TEST_F(MainPageTest, SelectionStaysWhileListedAndFallsBackToTheFirstDevice) {
    page.start();
    const auto first = show(volume("tavriB", 1));
    const QString second = page.plug(volume("drovo", 2));
    ASSERT_TRUE(page.waitFor([&] { return state().devices->size() == 2; }));
    // A second device arriving does not move the selection away from the first.
    EXPECT_EQ(state().selectedDevice, first);
    // As the side menu's device entry does.
    state().setState([&] {
        for (const auto& device : *state().devices)
            if (device->rootPath == second)
                state().selectedDevice = device;
    });
    // refresh lists the devices again; the chosen device is still listed, so the selection keeps
    // it.
    state().deviceManager.refresh();
    page.settle();
    EXPECT_EQ(state().selectedDevice->rootPath, second);
    EXPECT_EQ(body().deviceCard()->name()->text(), QStringLiteral("Drovo"));
    page.saveScreenshot(QStringLiteral("kept"));

    // Removing the selected volume makes the selection fall back to the first device still listed.
    ASSERT_TRUE(QDir(second).removeRecursively());
    ASSERT_TRUE(page.waitFor([&] { return state().devices->size() == 1; }));
    EXPECT_EQ(state().selectedDevice, first);
    page.settle();
    EXPECT_EQ(body().deviceCard()->name()->text(), QStringLiteral("Tavri B"));
    page.saveScreenshot(QStringLiteral("fallenBack"));
}

TEST_F(MainPageTest, EjectWithoutRunningUpdateUnmountsAtOnce) {
    page.start();
    const auto device = show(volume("tavriB", 5));
    QTest::mouseClick(body().generalPanel()->ejectRow(), Qt::LeftButton);
    // No dialog: the volume goes and the list is refreshed.
    EXPECT_EQ(toolkit::Overlay::topmost(state().frame()), nullptr);
    ASSERT_TRUE(page.waitFor([&] { return state().selectedDevice == nullptr; }));
    EXPECT_TRUE(ejected(*device));
    page.settle();
    EXPECT_TRUE(body().deviceCard()->connectHint()->isVisible());
    page.saveScreenshot();
}

// The device holds the unmount (as a slow volume holds it while it writes back)
// until the test lets it go: the page stays live meanwhile, and the volume goes after.
TEST_F(MainPageTest, EjectWaitingForTheDeviceKeepsThePageLive) {
    page.start();
    const auto device = show(volume("tavriB", 6));
    // gate blocks the device work until the test releases it; held tells the test that the work
    // has begun.
    auto gate = std::make_shared<std::binary_semaphore>(0);
    auto held = std::make_shared<std::atomic<bool>>(false);
    // Releases the gate on any early return, so the held work is never left waiting.
    const auto release = qScopeGuard([gate] { gate->release(); });
    state().deviceManager.setOnUnmount([gate, held](QString path) -> QCoro::Task<bool> {
        // The hold runs as device work off the event loop, so the page keeps turning while it
        // waits.
        auto holding = toolkit::awaitDeviceWork(path, [gate, held] {
            *held = true;
            gate->acquire();
            return true;
        });
        co_await std::move(holding);
        // The real unmount through the native detector runs only after the hold has ended.
        auto unmounting = quenmar::Injector::get<quenmar::NativeUsbDetector>().unmount(std::move(path));
        co_return co_await std::move(unmounting);
    });
    // LoopWatch records the longest stretch the event loop goes without turning, which is checked
    // against looseHold below.
    const testing_support::LoopWatch watch;
    QTest::mouseClick(body().generalPanel()->ejectRow(), Qt::LeftButton);
    ASSERT_TRUE(page.waitFor([&] { return held->load(); }));
    // A rebuild asked for now is done while the device holds the unmount.
    state().setState();
    page.settle();
    EXPECT_LT(watch.longestHold(), testing_support::looseHold());
    // The device stays selected until the unmount ends.
    EXPECT_EQ(state().selectedDevice, device);

    gate->release();
    ASSERT_TRUE(page.waitFor([&] { return state().selectedDevice == nullptr; }));
    EXPECT_TRUE(ejected(*device));
}

// A volume that the system refuses to unmount stays listed and selected, and the log
// says why.
TEST_F(MainPageTest, RefusedEjectLeavesTheDeviceListedAndSaysWhy) {
    page.start();
    const auto device = show(volume("tavriB", 7));
    // The unmount answers false, just as a refusal by the system would.
    state().deviceManager.setOnUnmount([](QString) -> QCoro::Task<bool> { co_return false; });
    const auto& log = quenmar::Injector::get<quenmar::LogManager>();
    // Only log text written after this point is searched, so older lines cannot end the wait.
    const qsizetype before = log.content().size();
    QTest::mouseClick(body().generalPanel()->ejectRow(), Qt::LeftButton);
    const QString refused = QStringLiteral("📱 Could not eject %1: the system refused to unmount it, %2")
                                .arg(device->rootPath, QStringLiteral("with no file of this program open on it"));
    // The list is refreshed after the refusal.
    ASSERT_TRUE(page.waitFor([&] {
        const QString since = log.content().mid(before);
        // The found-devices line must come after the refusal, which shows that the list was
        // refreshed in answer to it.
        return since.contains(refused) && since.indexOf(QStringLiteral("📱 Found 1 devices")) > since.indexOf(refused);
    }));
    EXPECT_EQ(state().selectedDevice, device);
    EXPECT_EQ(state().devices->size(), 1u);
}

// "Eject" while the copy's last flush is under way: the unmount waits until the
// cancelled copy has let go of its file (the system would refuse it as busy), then
// the volume goes.
TEST_F(MainPageTest, EjectDuringTheCopysLastFlushUnmountsOnceTheFileIsLetGo) {
    page.start();
    const auto device = show(volume("tavriB", 8));
    // Holds the final flush of the installer's copy onto the device.
    testing_support::HeldFlushes flushes(QStringLiteral("UpdateTavri.exe"));
    QTest::mouseClick(body().generalPanel()->softwareRow()->button(), Qt::LeftButton);
    ASSERT_TRUE(page.waitFor([&] { return !flushes.waiting().isEmpty(); }));
    // The path of the copy whose flush is held, as the log line below names it.
    const QString installer = flushes.waiting().front();
    page.settle();
    QTest::mouseClick(body().generalPanel()->ejectRow(), Qt::LeftButton);
    // An update is running, so eject asks its question first.
    quenmar::BrandDialog* shown = dialog();
    ASSERT_TRUE(shown);
    const auto& log = quenmar::Injector::get<quenmar::LogManager>();
    const qsizetype before = log.content().size();
    press(shown, QStringLiteral("Eject"));
    const QString waiting = QStringLiteral("📱 Ejecting %1 once %2 closed").arg(device->rootPath, installer);
    ASSERT_TRUE(page.waitFor([&] { return log.content().mid(before).contains(waiting); }));
    // Everything queued has run and the volume is still there: the unmount is waiting for the
    // file.
    ASSERT_TRUE(testing_support::settleQueued());
    EXPECT_FALSE(ejected(*device));
    // The same dialog stays open while the unmount waits.
    EXPECT_EQ(dialog(), shown);

    flushes.release();
    ASSERT_TRUE(page.waitFor([&] { return dialog() == nullptr && state().selectedDevice == nullptr; }));
    EXPECT_TRUE(ejected(*device));
    EXPECT_FALSE(log.content().mid(before).contains(QStringLiteral("Could not eject")));
}

// Every progress step of any device asks for a rebuild: one that finds the window
// as it shows it already repaints nothing and lays nothing out, in the body, the
// news footer and the open side menu alike.
TEST_F(MainPageTest, RebuildThatFindsNothingNewTouchesNothing) {
    servers.state().updateContent([](quenmar::sim::MakerContent& content) {
        content.news = {
            {"Workshop", "https://news.example.org/workshop", "Meet the team.", "Thu, 22 Apr 2021 12:00:00 +0000"}};
    });
    page.start();
    // Without a serial: no cloud rows, whose waiting icons would move.
    show(volume("tavriB", 0));
    state().pageMenu.openMenu();
    page.settle();
    // Count the window's paint events and layout requests from here on.
    const EventCounter paints(page.window(), QEvent::Paint);
    const EventCounter layouts(page.window(), QEvent::LayoutRequest);
    // A hundred rebuilds that change nothing, each followed by a pass of the event loop.
    for (int rebuild = 0; rebuild < 100; ++rebuild) {
        state().build();
        QCoreApplication::processEvents();
    }
    page.settle();
    EXPECT_EQ(paints.count(), 0);
    EXPECT_EQ(layouts.count(), 0);

    // What does change is drawn.
    state().setState([&] { state().newsItem->title = QStringLiteral("Workshop moved"); });
    page.settle();
    EXPECT_GT(paints.count(), 0);
    page.saveScreenshot();
}

// starts is how often the start callback runs; storedAtStart is null when nothing starts.
struct OfferCase {
    const char* button;
    int starts;
    // What the settings held when the self-update started, and the file holds after.
    const char* storedAtStart;
};

TEST_F(MainPageTest, SelfUpdateOfferStartsOnYesAndAlwaysWhichStoresTheSettingFirst) {
    page.start();
    const OfferCase cases[] = {
        {"No", 0, nullptr},
        {"Yes", 1, R"("auto_update":false)"},
        {"Always", 1, R"("auto_update":true)"},
    };
    for (const OfferCase& each : cases) {
        SCOPED_TRACE(each.button);
        // Reset in every case, so the true stored by Always cannot carry over into the next one.
        state().settings.autoUpdate.setValue(false);
        std::vector<QByteArray> settingsAtStart;
        // The start callback records the settings as JSON at the moment the update starts, so each
        // case sees what was stored before it.
        state()._showUpdateDialog(
            [&] { settingsAtStart.push_back(QByteArray::fromStdString(state().settings.toJson().dump())); });
        quenmar::BrandDialog* shown = dialog();
        ASSERT_TRUE(shown);
        press(shown, QString::fromLatin1(each.button));
        ASSERT_TRUE(page.waitFor([&] { return dialog() == nullptr; }));
        ASSERT_EQ(settingsAtStart.size(), std::size_t(each.starts));
        if (each.storedAtStart) {
            // The settings file must then hold exactly what the settings were at the start.
            EXPECT_TRUE(settingsAtStart[0].contains(each.storedAtStart)) << settingsAtStart[0].toStdString();
            EXPECT_TRUE(page.waitFor([&] {
                QFile file(state().settings.file);
                return file.open(QIODevice::ReadOnly) && file.readAll() == settingsAtStart[0];
            }));
        }
        // Only Always leaves autoUpdate on; Yes starts the update once without changing the
        // setting.
        EXPECT_EQ(state().settings.autoUpdate.value(), std::string_view(each.button) == "Always");
    }
}

TEST_F(MainPageTest, EachSelfUpdateOfferOpensItsOwnDialog) {
    page.start();
    std::vector<int> started;
    // Two offers opened one after the other; the second lies on top.
    for (int offer : {1, 2})
        state()._showUpdateDialog([&started, offer] { started.push_back(offer); });
    quenmar::BrandDialog* second = dialog();
    ASSERT_TRUE(second);
    page.saveScreenshot();
    press(second, QStringLiteral("Yes"));
    // Answering the second offer uncovers the first one beneath it.
    ASSERT_TRUE(page.waitFor([&] { return dialog() != second; }));
    quenmar::BrandDialog* first = dialog();
    ASSERT_TRUE(first);
    press(first, QStringLiteral("No"));
    ASSERT_TRUE(page.waitFor([&] { return dialog() == nullptr; }));
    // Only the offer answered with Yes started.
    EXPECT_EQ(started, std::vector<int>({2}));
}

// The whole road on Windows: the version table names a newer application, the self-update
// fetches the installer and the main page offers it; each button does what it says, and
// only Always makes the next refresh install without asking.
TEST_F(MainPageTest, ANewerApplicationIsOfferedAtEachRefreshUntilAlwaysIsChosen) {
    // Start-up runs as Linux and keeps the address of installer_on_mac; the machine
    // then runs as Windows, so that address serves the installer here.
    const std::string installer = quenmar::ServerConfig::current().downloadUrl.toStdString() +
                                  std::string(quenmar::sim::MakerPaths::windowsInstaller);
    servers.state().updateContent([&](quenmar::sim::MakerContent& content) {
        content.uriStore = nlohmann::ordered_json{{"installer_on_mac", installer}};
    });
    page.start();
    // From here on, the page takes the Windows path when it installs.
    page.runAs(toolkit::OperatingSystem::Windows);
    toolkit::SimulatedWindows& windows = page.platform().windowsFacilities;
    // The installer is fetched into this temp folder, which therefore has to exist.
    ASSERT_TRUE(QDir().mkpath(windows.temp));
    std::vector<int> exits;
    // The hook records exit codes instead of ending the test process.
    quenmar::setExitHook([&exits](int code) { exits.push_back(code); });
    // Removes the hook when the test ends, however it ends.
    const auto restore = qScopeGuard([] { quenmar::setExitHook(nullptr); });
    quenmar::Settings& settings = state().settings;
    settings.autoUpdate.setValue(false);
    // A version newer than the running v5.0, so each refresh offers it.
    servers.state().updateContent(
        [](quenmar::sim::MakerContent& content) { content.versions["current_version_tavritray"] = "5.01"; });

    // The refresh every ten minutes of the software updater, whose table drives the self-update.
    const auto refresh = [&] { testing_support::await(state().softwareUpdater.refresh()); };
    // Refreshes and waits for the offer dialog; returns null if none came.
    const auto offered = [&]() -> quenmar::BrandDialog* {
        refresh();
        EXPECT_TRUE(page.waitFor([&] { return dialog() != nullptr; }));
        return dialog();
    };
    // Waits for the count-th installer start and checks that it runs qusetup.exe from temp with
    // /verysilent. It then ends that start with code 0 and waits for the program's count-th exit.
    const auto installerStarts = [&](qsizetype count) {
        EXPECT_TRUE(page.waitFor([&] { return windows.started.size() == count; }));
        const auto& started = windows.started.back();
        EXPECT_EQ(started->program, QDir(windows.temp).filePath(QStringLiteral("qusetup.exe")));
        EXPECT_EQ(started->arguments, QStringList{QStringLiteral("/verysilent")});
        started->end.complete(0);
        EXPECT_TRUE(page.waitFor([&] { return exits.size() == std::size_t(count); }));
    };
    // The settings file as stored, or an empty array when it cannot be opened.
    const auto storedAutoUpdate = [&] {
        QFile file(settings.file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    quenmar::BrandDialog* shown = offered();
    ASSERT_TRUE(shown);
    QStringList texts;
    for (const QLabel* label : shown->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Update Application"))) << texts.join('|').toStdString();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("A new version of Quenmar Updater is avaiable.\nWould you like to update?")))
        << texts.join('|').toStdString();
    QStringList captions;
    for (const quenmar::BrandButton* button : shown->buttons())
        captions.append(button->params().text);
    // The buttons come in exactly this order.
    EXPECT_EQ(captions, (QStringList{"No", "Yes", "Always"}));
    page.saveScreenshot();

    // No: nothing starts, nothing is stored, and the next refresh asks again.
    press(shown, QStringLiteral("No"));
    ASSERT_TRUE(page.waitFor([&] { return dialog() == nullptr; }));
    shown = offered();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(windows.started.isEmpty());
    EXPECT_FALSE(settings.autoUpdate.value());

    // Yes: the installer runs, the setting stays off, so the next refresh asks again.
    press(shown, QStringLiteral("Yes"));
    installerStarts(1);
    EXPECT_TRUE(storedAutoUpdate().contains(R"("auto_update":false)")) << storedAutoUpdate().toStdString();
    shown = offered();
    ASSERT_TRUE(shown);

    // Always: the setting is stored and the installer runs; from then on a refresh
    // installs at once, without a dialog.
    press(shown, QStringLiteral("Always"));
    installerStarts(2);
    EXPECT_TRUE(storedAutoUpdate().contains(R"("auto_update":true)")) << storedAutoUpdate().toStdString();
    ASSERT_TRUE(page.waitFor([&] { return dialog() == nullptr; }));
    refresh();
    installerStarts(3);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(exits, (std::vector<int>{0, 0, 0}));
}

// Devices whose firmware update is under way: the simulator holds their installer
// after its first piece, so each runs through a case unless the case releases it.
class RunningUpdateTest : public MainPageTest {
protected:
    // Only starts the page; each case plugs its own devices.
    void SetUp() override { page.start(); }
    // Nothing left downloading for the window to wait for.
    void TearDown() override { testing_support::await(state().deviceManager.cancellAllUpdates()); }

    std::shared_ptr<quenmar::Device> updating(int serial) {
        const auto device = show(volume("tavriB", serial));
        const std::string installer(quenmar::sim::MakerPaths::tavriInstaller);
        // The server holds the installer after 512 bytes, so the update keeps running with some
        // progress.
        servers.state().faults().set("download", installer, Fault::holdAfter(512));
        QTest::mouseClick(body().generalPanel()->softwareRow()->button(), Qt::LeftButton);
        // Its first piece came: the server holds the rest.
        EXPECT_TRUE(page.waitFor([&] {
            return state().deviceManager.updatesInProgress(*device) &&
                   device->getUpdate(state().softwareUpdater)->progress.value() > 0.0;
        }));
        // The next device's installer check is answered at once.
        servers.state().faults().clear("download", installer);
        page.settle();
        return device;
    }

    // Clicks EJECT for the selected device; with an update running this opens the question, and an
    // absent dialog fails the case.
    quenmar::BrandDialog* openEjectDialog() {
        QTest::mouseClick(body().generalPanel()->ejectRow(), Qt::LeftButton);
        quenmar::BrandDialog* shown = dialog();
        EXPECT_NE(shown, nullptr);
        return shown;
    }
};

TEST_F(RunningUpdateTest, EjectAsksFirstAndContinueUpdatingLeavesItRunning) {
    const auto device = updating(10);
    EXPECT_EQ(body().generalPanel()->ejectRow()->statusText()->text(),
              QStringLiteral("updates in progress, but you can safely remove your device by clicking here."));
    quenmar::BrandDialog* shown = openEjectDialog();
    ASSERT_TRUE(shown);
    std::vector<QString> captions;
    for (const quenmar::BrandButton* button : shown->buttons())
        captions.push_back(button->params().text);
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("Eject"), QStringLiteral("Continue Updating")}));
    // Eject is drawn plain and Continue Updating filled.
    EXPECT_FALSE(shown->buttons()[0]->params().invert);
    EXPECT_TRUE(shown->buttons()[1]->params().invert);
    const QLabel* message = nullptr;
    for (const QLabel* label : shown->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("You can safely eject your device, however the new data will not be copied "
                                            "to the device."))
            message = label;
    ASSERT_TRUE(message);
    // Half as wide as the window.
    EXPECT_EQ(message->width(), state().frame()->width() / 2);
    page.saveScreenshot();

    press(shown, QStringLiteral("Continue Updating"));
    ASSERT_TRUE(page.waitFor([&] { return dialog() == nullptr; }));
    EXPECT_TRUE(state().deviceManager.updatesInProgress(*device));
    // progress still has a value, so the update was not cancelled.
    EXPECT_TRUE(device->getUpdate(state().softwareUpdater)->progress.value().has_value());
    EXPECT_FALSE(ejected(*device));
}

struct EjectCase {
    const char* name;
    // What happens while the dialog is open.
    std::function<void(quenmar::MainPageState&, const std::shared_ptr<quenmar::Device>& other)> meanwhile;
};

// "Eject" cancels every device's updates, then ejects the device the dialog was
// opened for, whatever happened while it was open.
TEST_F(RunningUpdateTest, EjectCancelsEveryUpdateThenEjectsTheDeviceItWasOpenedFor) {
    const EjectCase cases[] = {
        {"asked", nullptr},
        {"otherSelected",
         [](quenmar::MainPageState& page, const std::shared_ptr<quenmar::Device>& other) {
             page.setState([&] { page.selectedDevice = other; });
         }},
        // The update ends meanwhile: nothing is left to cancel.
        {"updateEnded",
         [this](quenmar::MainPageState& page, const std::shared_ptr<quenmar::Device>&) {
             // Finds the tavriB, at either end of the list, by comparing each device's type with
             // the tavriB type.
             const std::shared_ptr<quenmar::Device> device =
                 &page.devices->front()->type == &quenmar::DeviceType::tavriB ? page.devices->front()
                                                                              : page.devices->back();
             // Lets the held download go on, so the update can run to its end.
             servers.state().releaseStalls();
             EXPECT_TRUE(testing_support::pumpUntil([&] { return !page.deviceManager.updatesInProgress(*device); }));
         }},
    };
    // Each case takes two new serials, the tavriB's and then the drovo's: 21 and 22, 23 and 24, 25
    // and 26.
    int serial = 20;
    for (const EjectCase& each : cases) {
        SCOPED_TRACE(each.name);
        const auto device = updating(++serial);
        const QString other = page.plug(volume("drovo", ++serial));
        ASSERT_TRUE(page.waitFor([&] { return state().devices->size() == 2; }));
        // The drovo is whichever of the two listed devices is not the updating one.
        const auto otherDevice = state().devices->at(state().devices->at(0) == device ? 1 : 0);
        quenmar::BrandDialog* shown = openEjectDialog();
        ASSERT_TRUE(shown);
        if (each.meanwhile)
            each.meanwhile(state(), otherDevice);
        press(shown, QStringLiteral("Eject"));
        ASSERT_TRUE(page.waitFor([&] { return dialog() == nullptr && ejected(*device); }));
        // The update was cancelled, so progress has no value.
        EXPECT_FALSE(device->getUpdate(state().softwareUpdater)->progress.value().has_value());
        EXPECT_FALSE(ejected(*otherDevice));
        ASSERT_TRUE(page.waitFor([&] { return state().devices->size() == 1; }));
        // After the eject, the drovo left in the list is selected.
        EXPECT_EQ(state().selectedDevice->rootPath, other);
        ASSERT_TRUE(QDir(other).removeRecursively());
        ASSERT_TRUE(page.waitFor([&] { return state().selectedDevice == nullptr; }));
    }
}

TEST_F(RunningUpdateTest, EjectOfADeviceThatWentMeanwhileStillClosesTheDialog) {
    const auto device = updating(40);
    quenmar::BrandDialog* shown = openEjectDialog();
    ASSERT_TRUE(shown);
    // The volume goes while the dialog is open, so Eject is pressed for a device that is no longer
    // listed.
    ASSERT_TRUE(QDir(device->rootPath).removeRecursively());
    ASSERT_TRUE(page.waitFor([&] { return state().selectedDevice == nullptr; }));
    page.settle();
    press(shown, QStringLiteral("Eject"));
    ASSERT_TRUE(page.waitFor([&] { return dialog() == nullptr; }));
    // The update was still cancelled, even though its device had gone.
    EXPECT_FALSE(device->getUpdate(state().softwareUpdater)->progress.value().has_value());
    EXPECT_TRUE(body().deviceCard()->connectHint()->isVisible());
}

// With the keyboard alone: Tab reaches the EJECT row, which shows the focus ring;
// Return asks the question, which opens on "Continue Updating" with the ring around
// it; Escape and Return there both leave the update running.
TEST_F(RunningUpdateTest, EjectQuestionByKeyboardOpensOnContinueUpdating) {
    const auto device = updating(50);
    QWidget* eject = body().generalPanel()->ejectRow();
    const QRect ejectArea = areaIn(eject, &page.window());
    testing_support::expectNoRing(page.image(), ejectArea);
    // Tabs from whatever has focus until EJECT has it, at most 100 times, so a focus chain that
    // never reaches it fails instead of looping forever.
    for (int tab = 0; tab < 100 && QApplication::focusWidget() != eject; ++tab) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &page.window(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), eject);
    testing_support::expectRing(page.image(), ejectArea);
    page.saveScreenshot(QStringLiteral("ejectRow"));
    // Escape and Return are each tried on Continue Updating, and both must close the question.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        QTest::keyClick(eject, Qt::Key_Return);
        quenmar::BrandDialog* shown = dialog();
        ASSERT_TRUE(shown);
        page.settle();
        // Continue Updating, the second button, has focus when the dialog opens.
        quenmar::BrandButton* keep = shown->buttons()[1];
        ASSERT_EQ(QApplication::focusWidget(), keep);
        testing_support::expectRing(page.image(), areaIn(keep, &page.window()));
        if (key == Qt::Key_Escape)
            page.saveScreenshot(QStringLiteral("question"));
        QTest::keyClick(keep, key);
        ASSERT_TRUE(page.waitFor([&] { return dialog() == nullptr; }));
        EXPECT_TRUE(state().deviceManager.updatesInProgress(*device));
        EXPECT_FALSE(ejected(*device));
        // Focus goes back to the EJECT row once the dialog closes.
        EXPECT_EQ(QApplication::focusWidget(), eject);
    }
}

}  // namespace
