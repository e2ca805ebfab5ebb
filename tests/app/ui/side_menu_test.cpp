/*
 * Exercises the side menu of the running updater window: its entries and their layout, how it
 * follows devices as they come and go, and what each entry does. The fixture opens the menu as a
 * user does, with a click on the header's menu icon, and finds entries by their shown title after
 * settling the window. Helpers that plug volumes wait until the device list holds the new device
 * with an update found for it, so later checks see a finished rebuild. Static hooks of the fake
 * runner and the exit hook are set for one test and cleared at its end, since they outlive the
 * test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "support/fake_runner.h"
#include "support/focus_ring.h"
#include "support/ink.h"
#include "support/main_page_window.h"
#include "support/widget_host.h"
#include "toolkit/overlay.h"
#include "toolkit/page_frame.h"
#include "toolkit/picture_view.h"
#include "updater/devices/device.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/pages/header_bar.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/pages/side_menu.h"
#include "updater/ui/widgets/brand_menu_item.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/tap_box.h"
#include "updater/updaters/software_updater.h"
#include "utils/process_exit.h"

using quenmar::BrandMenuItem;
using quenmar::SideMenu;
using quenmar::UpdaterPage;
using testing_support::MainPageWindow;
using testing_support::SimulatedServers;
using testing_support::volume;

namespace {

// The fixed entries in shown order; device entries go between "Connected devices" and "Settings".
const QStringList fixedTitles{"Menu",         "Connected devices", "Settings", "Contact support", "Minimize to Tray",
                              "Quit Updater", "Restore software"};

class SideMenuTest : public ::testing::Test {
protected:
    void SetUp() override { page.start(); }

    quenmar::MainPageState& state() { return page.state(); }
    toolkit::PageFrame& frame() { return *state().frame(); }
    // Null when the drawer holds anything other than a SideMenu, including when it is closed and
    // empty.
    SideMenu* menu() { return dynamic_cast<SideMenu*>(frame().drawerContent()); }

    // Opens the menu as the user does, with a click on the header's menu icon.
    SideMenu* openMenu() {
        auto* header = testing_support::findWidget<quenmar::HeaderBar>(frame());
        // The menu icon is the header's first item.
        QTest::mouseClick(header->items().front(), Qt::LeftButton);
        page.settle();
        // A non-fatal check: the caller still gets whatever menu() finds.
        EXPECT_TRUE(state().pageMenu.isMenuOpen());
        return menu();
    }

    // Settles first so a pending rebuild of the menu has run; returns an empty list when no menu
    // is open.
    QStringList titles() {
        page.settle();
        QStringList shown;
        if (menu()) {
            for (const BrandMenuItem* entry : menu()->entries())
                shown.append(entry->titleText()->text());
        }
        return shown;
    }

    BrandMenuItem* entry(const QString& title) {
        page.settle();
        // With no menu it walks an empty list, records a failure and returns null.
        for (BrandMenuItem* each : menu() ? menu()->entries() : std::vector<BrandMenuItem*>()) {
            if (each->titleText()->text() == title)
                return each;
        }
        ADD_FAILURE() << "no entry " << title.toStdString();
        return nullptr;
    }

    void click(const QString& title) {
        QTest::mouseClick(entry(title), Qt::LeftButton);
        page.settle();
    }

    // Plugs a volume in and waits until the device list holds it, identified.
    std::shared_ptr<quenmar::Device> plug(quenmar::sim::VolumeOptions options) {
        // Returns the root path of the plugged volume, used to tell its device apart from others.
        const QString root = page.plug(std::move(options));
        std::shared_ptr<quenmar::Device> found;
        EXPECT_TRUE(page.waitFor([&] {
            for (const auto& device :
                 state().devices ? *state().devices : std::vector<std::shared_ptr<quenmar::Device>>())
                if (device->rootPath == root && device->getUpdate(state().softwareUpdater))
                    found = device;
            return found != nullptr;
        })) << root.toStdString();
        page.settle();
        return found;
    }

    SimulatedServers servers;
    // Built from servers, declared above it, so the servers exist before the window is made.
    MainPageWindow page{servers};
};

// Titles of the menu with the device entries in list order between
// "Connected devices" and "Settings".
QStringList withDevices(const QStringList& devices) {
    // Each device goes in at index 2 plus its position: {"A", "B"} gives Menu, Connected devices,
    // A, B, Settings and the rest.
    QStringList titles = fixedTitles;
    for (qsizetype at = 0; at < devices.size(); ++at)
        titles.insert(2 + at, devices[at]);
    return titles;
}

TEST_F(SideMenuTest, ListsItsEntriesAndFollowsTheDevicesWhileOpen) {
    SideMenu* shown = openMenu();
    ASSERT_TRUE(shown);
    EXPECT_EQ(titles(), withDevices({}));
    // The drawer's sheet, 304 wide, in the panel colour with the entries inset 8.
    EXPECT_EQ(shown->geometry(), QRect(0, 0, 304, frame().height()));
    // A pixel 2 into the sheet at half the frame height, mapped into window coordinates to read
    // the rendered image.
    EXPECT_EQ(page.image().pixelColor(shown->mapTo(&page.window(), QPoint(2, frame().height() / 2))),
              quenmar::BrandStyles::panelBackgroundColor);
    BrandMenuItem* menuEntry = entry(QStringLiteral("Menu"));
    // The first entry sits at the inset of 8 on the left and 8 + 4 from the top.
    EXPECT_EQ(menuEntry->geometry().topLeft(), QPoint(8, 8 + 4));
    // bottom() is inclusive, hence the + 1 before the gap of 30.
    EXPECT_EQ(entry(QStringLiteral("Connected devices"))->y(), menuEntry->geometry().bottom() + 1 + 30);
    EXPECT_EQ(menuEntry->titleText()->font().weight(), QFont::Medium);
    EXPECT_EQ(menuEntry->iconView()->picture(), state().assetManager.iconBurger);
    page.saveScreenshot(QStringLiteral("empty"));

    // Plugged in and removed while the menu is open: the entries follow at once.
    const auto tavri = plug(volume("tavriB", 123));
    EXPECT_EQ(titles(), withDevices({"Tavri B (123)"}));
    const auto drovo = plug(volume("drovo", 0));
    // In the order of the device list.
    const bool tavriFirst = state().devices->front() == tavri;
    EXPECT_EQ(titles(), withDevices(tavriFirst ? QStringList{"Tavri B (123)", "Drovo ()"}
                                               : QStringList{"Drovo ()", "Tavri B (123)"}));
    for (const char* title : {"Tavri B (123)", "Drovo ()"}) {
        SCOPED_TRACE(title);
        const BrandMenuItem* device = entry(QString::fromLatin1(title));
        EXPECT_EQ(device->titleText()->font().pixelSize(), 12);
        EXPECT_EQ(device->iconView()->picture(), nullptr);
        // The empty icon box keeps the titles in line with the others.
        EXPECT_EQ(device->titleText()->x(), menuEntry->titleText()->x());
    }
    page.saveScreenshot(QStringLiteral("devices"));
    // Deleting the volume's folder is what makes its device leave the list.
    ASSERT_TRUE(QDir(tavri->rootPath).removeRecursively());
    ASSERT_TRUE(page.waitFor([&] { return titles() == withDevices({"Drovo ()"}); }))
        << titles().join(", ").toStdString();
    // The rebuild after a device leaves does not close the menu.
    EXPECT_TRUE(state().pageMenu.isMenuOpen());
}

struct PageCase {
    const char* name;
    UpdaterPage from;
    const char* entry;
    UpdaterPage to;
    // Whether the menu is still open after the click.
    bool staysOpen;
};

TEST_F(SideMenuTest, PageEntriesSwitchPagesAndTheMenuClosesOnlyOnAChange) {
    // The menu stays open only when the entry leads to the page already shown; the "Menu" entry
    // closes it even though the page does not change.
    const PageCase cases[] = {
        {"devicesOnMain", UpdaterPage::main, "Connected devices", UpdaterPage::main, true},
        {"settingsFromSupport", UpdaterPage::support, "Settings", UpdaterPage::settings, false},
        {"settingsOnSettings", UpdaterPage::settings, "Settings", UpdaterPage::settings, true},
        {"supportFromSettings", UpdaterPage::settings, "Contact support", UpdaterPage::support, false},
        {"devicesFromSettings", UpdaterPage::settings, "Connected devices", UpdaterPage::main, false},
        {"menuCloses", UpdaterPage::settings, "Menu", UpdaterPage::settings, false},
        {"restoreFromMain", UpdaterPage::main, "Restore software", UpdaterPage::restore, false},
    };
    for (const PageCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The page is set before opening, so the menu opens over the case's starting page.
        state().page.setValue(each.from);
        openMenu();
        click(QString::fromLatin1(each.entry));
        EXPECT_EQ(state().page.value(), each.to);
        EXPECT_EQ(state().pageMenu.isMenuOpen(), each.staysOpen);
        page.saveScreenshot(QString::fromLatin1(each.name));
        // Closed after each case so the next openMenu starts from a closed menu.
        state().pageMenu.closeMenu();
    }
}

// With the keyboard alone: Return on the header's menu icon opens the menu, Tab
// moves through its entries, each then in the focus ring, and Return presses one.
TEST_F(SideMenuTest, KeyboardOpensTheMenuAndPressesAnEntry) {
    auto* header = testing_support::findWidget<quenmar::HeaderBar>(frame());
    QWidget* icon = header->items().front();
    icon->setFocus(Qt::TabFocusReason);
    QTest::keyClick(icon, Qt::Key_Return);
    page.settle();
    ASSERT_TRUE(state().pageMenu.isMenuOpen());
    BrandMenuItem* settings = entry(QStringLiteral("Settings"));
    // At most ten presses, so a focus chain that never reaches Settings ends and fails at the next
    // check.
    for (int tab = 0; tab < 10 && QApplication::focusWidget() != settings; ++tab)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), settings);
    // The ring is looked for in the rendered window image around the entry's area mapped into
    // window coordinates.
    testing_support::expectRing(page.image(), testing_support::areaIn(settings, &page.window()));
    page.saveScreenshot();
    QTest::keyClick(settings, Qt::Key_Return);
    page.settle();
    EXPECT_EQ(state().page.value(), UpdaterPage::settings);
    EXPECT_FALSE(state().pageMenu.isMenuOpen());
}

TEST_F(SideMenuTest, DeviceEntrySelectsItsDeviceShowsItAndClosesTheMenu) {
    const auto first = plug(volume("tavriB", 123));
    const auto second = plug(volume("drovo", 456));
    // The first device plugged in is the one selected.
    ASSERT_EQ(state().selectedDevice, first);
    state().page.setValue(UpdaterPage::settings);
    openMenu();
    click(QStringLiteral("Drovo (456)"));
    EXPECT_EQ(state().selectedDevice, second);
    EXPECT_EQ(state().page.value(), UpdaterPage::main);
    EXPECT_FALSE(state().pageMenu.isMenuOpen());
    page.saveScreenshot();

    // An entry still shown for a device that has just left (its rebuild has not
    // run yet) selects nothing gone: the page keeps showing the current list.
    openMenu();
    BrandMenuItem* departed = entry(QStringLiteral("Tavri B (123)"));
    // Replaces the device list with only the second device while the menu still shows the first
    // one's entry.
    state().setState([&] {
        state().devices = std::make_shared<const std::vector<std::shared_ptr<quenmar::Device>>>(
            std::vector<std::shared_ptr<quenmar::Device>>{second});
    });
    QTest::mouseClick(departed, Qt::LeftButton);
    page.settle();
    // The click leaves the selection on a device still in the list, and the menu still closes.
    EXPECT_EQ(state().selectedDevice, second);
    EXPECT_FALSE(state().pageMenu.isMenuOpen());
}

TEST_F(SideMenuTest, HoverFollowsThePointerAndAReopenedMenuStartsUnhovered) {
    openMenu();
    const QString title = QStringLiteral("Connected devices");
    BrandMenuItem* hovered = entry(title);
    // Moves the pointer onto the entry at x 60, half its height down.
    QTest::mouseMove(hovered, QPoint(60, hovered->height() / 2));
    page.settle();
    EXPECT_TRUE(hovered->isHovered());
    EXPECT_EQ(hovered->titleText()->palette().color(QPalette::WindowText), quenmar::BrandStyles::brandColor);
    page.saveScreenshot(QStringLiteral("hovered"));

    // A rebuild of the open menu (a device plugged in below the entry) keeps it.
    plug(volume("tavriB", 123));
    EXPECT_EQ(titles(), withDevices({"Tavri B (123)"}));
    EXPECT_TRUE(entry(title)->isHovered());

    // Closed from the keyboard with the pointer still there, then opened again
    // with the pointer elsewhere: every entry starts unhovered.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    page.settle();
    ASSERT_FALSE(state().pageMenu.isMenuOpen());
    // The pointer moves 10 from the window's right edge, away from the entry, before the menu
    // reopens.
    QTest::mouseMove(&page.window(), QPoint(page.window().width() - 10, page.window().height() / 2));
    // Opened directly rather than through the header, so no click moves the pointer back over an
    // entry.
    state().pageMenu.openMenu();
    page.settle();
    for (const BrandMenuItem* each : menu()->entries()) {
        SCOPED_TRACE(each->titleText()->text().toStdString());
        EXPECT_FALSE(each->isHovered());
    }
    EXPECT_EQ(entry(title)->titleText()->palette().color(QPalette::WindowText), quenmar::BrandStyles::titleColor);
    page.saveScreenshot(QStringLiteral("reopened"));
}

TEST_F(SideMenuTest, MinimizeToTrayMinimisesTheWindowAndClosesTheMenu) {
    // The counter is shared by the process, so only its growth from here is checked.
    const int minimised = fake_runner::minimizeCalls;
    // The hook minimises the real window when the runner is asked to, and is cleared after the
    // click so later tests are not affected.
    fake_runner::onMinimize = [this] { page.window().showMinimized(); };
    // A snapshot of top-level windows, compared after the click to show no new window appeared.
    const QWidgetList windows = QApplication::topLevelWidgets();
    openMenu();
    click(QStringLiteral("Minimize to Tray"));
    fake_runner::onMinimize = nullptr;
    EXPECT_EQ(fake_runner::minimizeCalls, minimised + 1);
    EXPECT_TRUE(page.window().isMinimized());
    EXPECT_FALSE(state().pageMenu.isMenuOpen());
    // No tray icon or any other window appears.
    EXPECT_EQ(QApplication::topLevelWidgets(), windows);
    page.saveScreenshot();
}

TEST_F(SideMenuTest, QuitUpdaterEndsTheProcessWithCodeZeroWithoutAsking) {
    std::vector<int> codes;
    // The hook records exit codes in place of ending the test process; it is cleared straight
    // after the click.
    quenmar::setExitHook([&codes](int code) { codes.push_back(code); });
    openMenu();
    click(QStringLiteral("Quit Updater"));
    quenmar::setExitHook(nullptr);
    EXPECT_EQ(codes, std::vector<int>{0});
    // No question first.
    EXPECT_EQ(toolkit::Overlay::topmost(&frame()), frame().drawer()->parentWidget());
    page.saveScreenshot();
}

}  // namespace
