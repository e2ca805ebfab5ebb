/*
 * Drives the settings page of the running updater window against simulated servers and checks what
 * it shows, what it writes and what it does to the startup shortcut. Each test calls start with a
 * platform: it builds a fresh window, starts it, switches it to that platform and puts the
 * settings page on screen. The rest of the fixture then works through that window: it finds the
 * shown page, flips switches with a real click, and polls the settings file until it holds the
 * expected bytes. File writes happen off the event loop, so expectations on the file and the
 * shortcut are polled, while switch values are read right after a settle.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include "support/caught_errors.h"
#include "support/fake_runner.h"
#include "support/log_capture.h"
#include "support/main_page_window.h"
#include "support/widget_host.h"
#include "toolkit/page_frame.h"
#include "updater/path_store.h"
#include "updater/settings.h"
#include "updater/ui/brand_dialog.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/pages/settings_page.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_settings_item.h"
#include "updater/ui/widgets/brand_switch.h"
#include "utils/injector.h"

using quenmar::BrandSettingsItem;
using quenmar::SettingsPage;
using quenmar::UpdaterPage;
using testing_support::MainPageWindow;
using testing_support::SimulatedServers;
using toolkit::OperatingSystem;

namespace {

// A file that cannot be opened reads as "(none)" rather than as empty bytes, so a missing file
// never equals an expected content and failure messages show it as missing.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

class SettingsPageTest : public ::testing::Test {
protected:
    // The order matters: the window must be started and set to its platform before the page value
    // is set, and the final settle lets the settings page be built so settingsPage() can find it.
    void start(OperatingSystem os) {
        page = std::make_unique<MainPageWindow>(servers);
        page->start();
        page->runAs(os);
        page->state().page.setValue(UpdaterPage::settings);
        page->settle();
    }

    quenmar::MainPageState& state() { return page->state(); }
    // The reference form of dynamic_cast throws std::bad_cast when the shown body is not a
    // SettingsPage, so a test that lands on another page fails at once instead of reading a wrong
    // widget.
    SettingsPage& settingsPage() { return dynamic_cast<SettingsPage&>(*state().shownBody()); }
    QString settingsFile() const { return quenmar::Injector::get<quenmar::Settings>().file; }
    QString shortcut() const { return quenmar::PathStore::startupShortcut(); }
    // Whether the file comes to hold content: it is written off the loop.
    bool fileComesToHold(const QByteArray& content) {
        // Re-reads the whole file on each poll and compares exact bytes, so key order and spacing
        // of the JSON count.
        return page->waitFor([&] { return fileBytes(settingsFile()) == content; });
    }

    // Clicks the row's switch itself, not the row, then settles so the page has reacted before the
    // caller checks the value.
    void flip(BrandSettingsItem* row) {
        QTest::mouseClick(row->toggle(), Qt::LeftButton);
        page->settle();
    }

    // Declared before page, so it is constructed first and outlives every window built from it.
    SimulatedServers servers;
    // Held by pointer so one test can destroy and rebuild the window once per platform.
    std::unique_ptr<MainPageWindow> page;
};

struct PlatformCase {
    const char* name;
    OperatingSystem os;
    bool runOnStartupRow;
};

// No settings file: both values at their defaults, on.
TEST_F(SettingsPageTest, ShowsTheRowsOfItsPlatform) {
    // Only Windows shows the run-on-startup row; the automatic update row shows on both platforms.
    const PlatformCase cases[] = {
        {"linux", OperatingSystem::Linux, false},
        {"windows", OperatingSystem::Windows, true},
    };
    for (const PlatformCase& each : cases) {
        SCOPED_TRACE(each.name);
        start(each.os);
        // With no file, both switches read on only because nothing was stored, which is what this
        // case checks.
        ASSERT_FALSE(QFile::exists(settingsFile()));
        SettingsPage& shown = settingsPage();
        EXPECT_EQ(shown.runOnStartupRow()->isVisible(), each.runOnStartupRow);
        EXPECT_TRUE(shown.autoUpdateRow()->isVisible());
        EXPECT_TRUE(shown.autoUpdateRow()->toggle()->value());
        // The run-on-startup value is read only where the row is visible.
        if (each.runOnStartupRow) {
            EXPECT_TRUE(shown.runOnStartupRow()->toggle()->value());
        }
        // The title inside the page's margin of 32, the first row 32 below it.
        const QLabel* title = shown.findChild<QLabel*>();
        EXPECT_EQ(title->text(), QStringLiteral("Settings"));
        EXPECT_EQ(title->pos(), QPoint(32, 32));
        EXPECT_EQ(title->font().pixelSize(), 24);
        // The first row is run-on-startup where shown, else automatic update. geometry().bottom()
        // is inclusive, so a title at y 32 with height 30 ends at 61 and the row must start at 61
        // + 1 + 32 = 94.
        const QWidget* first = each.runOnStartupRow ? shown.runOnStartupRow() : shown.autoUpdateRow();
        EXPECT_EQ(first->y(), title->geometry().bottom() + 1 + 32);
        page->saveScreenshot(QString::fromLatin1(each.name));
        // Destroys the window before the next iteration builds one, so two windows never exist at
        // once.
        page.reset();
    }
}

struct FlipCase {
    const char* name;
    bool runOnStartupRow;  // else the automatic update row
    const char* file;
    bool shortcut;
    // Counted from the start of the test, so the values grow across cases and never fall.
    int links;  // link requests so far
};

TEST_F(SettingsPageTest, EachFlipIsStoredAtOnceAndRunOnStartupMakesOrRemovesTheShortcut) {
    start(OperatingSystem::Windows);
    // The link counter is shared by the whole process, so only its growth from this baseline is
    // checked.
    const int links = fake_runner::linkCalls;
    // Cases run in order and each starts from the state the one before left. Both switches start
    // on with no shortcut. Turning automatic update off writes it alone; turning run-on-startup
    // off writes false and keeps no shortcut; turning it on makes the shortcut with the first link
    // request (1); automatic update back on leaves the shortcut; turning run-on-startup off again
    // removes the shortcut without another link request, so the count stays 1.
    const FlipCase cases[] = {
        {"autoUpdateOff", false, R"({"run_on_startup":true,"auto_update":false,"language":"en"})", false, 0},
        {"runOnStartupOff", true, R"({"run_on_startup":false,"auto_update":false,"language":"en"})", false, 0},
        {"runOnStartupOn", true, R"({"run_on_startup":true,"auto_update":false,"language":"en"})", true, 1},
        {"autoUpdateOn", false, R"({"run_on_startup":true,"auto_update":true,"language":"en"})", true, 1},
        {"runOnStartupOffAgain", true, R"({"run_on_startup":false,"auto_update":true,"language":"en"})", false, 1},
    };
    for (const FlipCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The row is fetched again each round through the shown page rather than kept from an
        // earlier round.
        BrandSettingsItem* row =
            each.runOnStartupRow ? settingsPage().runOnStartupRow() : settingsPage().autoUpdateRow();
        const bool before = row->toggle()->value();
        flip(row);
        EXPECT_TRUE(fileComesToHold(each.file)) << fileBytes(settingsFile()).toStdString();
        EXPECT_EQ(row->toggle()->value(), !before);
        // Making or removing the shortcut also happens off the loop, so its presence is polled
        // like the file.
        EXPECT_TRUE(page->waitFor([&] { return QFile::exists(shortcut()) == each.shortcut; }));
        EXPECT_EQ(fake_runner::linkCalls, links + each.links);
        page->saveScreenshot(QString::fromLatin1(each.name));
    }
}

// A screen reader flips a switch through its toggle action, not a click.
TEST_F(SettingsPageTest, ASwitchToggledByAnAssistiveToolIsStoredLikeAClick) {
    start(OperatingSystem::Linux);
    BrandSettingsItem* row = settingsPage().autoUpdateRow();
    // Calls the switch's own toggle rather than clicking it, the path an assistive tool takes.
    row->toggle()->toggle();
    page->settle();
    EXPECT_TRUE(fileComesToHold(R"({"run_on_startup":true,"auto_update":false,"language":"en"})"))
        << fileBytes(settingsFile()).toStdString();
    EXPECT_FALSE(settingsPage().autoUpdateRow()->toggle()->value());
}

// A folder created at the settings file's path makes every write there fail until it is removed.
TEST_F(SettingsPageTest, ASettingThatCannotBeStoredTurnsItsSwitchBackAndTheLogSaysWhy) {
    start(OperatingSystem::Linux);
    // Both are set up before the flip so they see everything it causes; the error collector must
    // stay empty because the failure is meant to be handled and logged, not raised.
    testing_support::CaughtErrors caught;
    testing_support::LogCapture log;
    ASSERT_TRUE(QDir().mkpath(settingsFile()));  // a folder where the file should be
    BrandSettingsItem* row = settingsPage().autoUpdateRow();
    flip(row);
    // Only this prefix is checked; whatever follows the path on the log line is not compared.
    const QString why = QStringLiteral("🔄 Setting not stored, so turned back: Cannot write %1: ").arg(settingsFile());
    EXPECT_TRUE(page->waitFor([&] { return log.indexOf(why) != -1; }))
        << log.lines.join(QLatin1Char('\n')).toStdString();
    page->settle();
    EXPECT_TRUE(caught.errors.isEmpty());
    // The switch and the stored state both return to on, the value before the failed flip.
    EXPECT_TRUE(row->toggle()->value());
    EXPECT_TRUE(state().settings.autoUpdate.value());
    page->saveScreenshot();
    // The next flip works once the file can be written.
    ASSERT_TRUE(QDir(settingsFile()).removeRecursively());
    flip(row);
    EXPECT_FALSE(row->toggle()->value());
    // Once the folder is gone the same flip writes the same content that a first click would.
    EXPECT_TRUE(fileComesToHold(R"({"run_on_startup":true,"auto_update":false,"language":"en"})"))
        << fileBytes(settingsFile()).toStdString();
}

// Choosing Always in the update dialog must turn automatic updates on and store that.
TEST_F(SettingsPageTest, AlwaysInTheSelfUpdateDialogShowsAsOn) {
    start(OperatingSystem::Linux);
    BrandSettingsItem* row = settingsPage().autoUpdateRow();
    // Turned off first, so that seeing it on afterwards can only come from the dialog's choice.
    flip(row);
    ASSERT_FALSE(row->toggle()->value());
    int updates = 0;
    // The callback counts how many times the update is started, checked to be exactly one.
    state()._showUpdateDialog([&updates] { ++updates; });
    page->settle();
    auto* dialog = testing_support::findWidget<quenmar::BrandDialog>(*state().frame());
    ASSERT_TRUE(dialog);
    page->saveScreenshot(QStringLiteral("offered"));
    const auto& buttons = dialog->buttons();
    // The button is found by its text, not its position among the dialog's buttons.
    const auto always = std::find_if(buttons.begin(), buttons.end(), [](const quenmar::BrandButton* button) {
        return button->params().text == QStringLiteral("Always");
    });
    ASSERT_NE(always, buttons.end());
    QTest::mouseClick(*always, Qt::LeftButton);
    // Waits until the update has started once and the dialog has gone from the frame, so the
    // switch is read after the dialog's whole effect.
    ASSERT_TRUE(page->waitFor(
        [&] { return updates == 1 && !testing_support::findWidget<quenmar::BrandDialog>(*state().frame()); }));
    page->settle();
    EXPECT_TRUE(row->toggle()->value());
    EXPECT_TRUE(fileComesToHold(R"({"run_on_startup":true,"auto_update":true,"language":"en"})"))
        << fileBytes(settingsFile()).toStdString();
    page->saveScreenshot(QStringLiteral("accepted"));
}

}  // namespace
