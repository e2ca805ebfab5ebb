#include <gtest/gtest.h>

#include "runner_on_display.h"
#include "sim/fault.h"
#include "sim/maker_paths.h"

namespace {

using namespace std::chrono_literals;
using quenmar::sim::MakerPaths;

// The side menu of the real runner, used as a user would, through its controls'
// names.
class SideMenuOnDisplay : public e2e::RunnerOnDisplay {
protected:
    void openMenu() {
        ASSERT_TRUE(press(QStringLiteral("Menu")));
        ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Quit Updater")); }));
    }
};

TEST_F(SideMenuOnDisplay, OpensFromTheHeader) {
    startAccessibility();
    startRunner();
    ASSERT_NO_FATAL_FAILURE(openMenu());
    for (const char* entry : {"Connected devices", "Settings", "Contact support", "Minimize to Tray"}) {
        SCOPED_TRACE(entry);
        EXPECT_TRUE(isShowing(QString::fromLatin1(entry)));
    }
    saveScreenshot();
}

TEST_F(SideMenuOnDisplay, MinimizeToTrayLeavesTheWindowIconic) {
    startWindowManager();
    startAccessibility();
    startRunner();
    ASSERT_TRUE(waitFor([&] { return windowState() == QLatin1String("Normal"); })) << windowState().toStdString();
    ASSERT_NO_FATAL_FAILURE(openMenu());
    ASSERT_TRUE(press(QStringLiteral("Minimize to Tray")));
    EXPECT_TRUE(waitFor([&] { return windowState() == QLatin1String("Iconic"); })) << windowState().toStdString();
    EXPECT_EQ(runner_.state(), QProcess::Running);
}

// The installer comes slowly enough that the download is still under way when
// the user quits: the process ends at once, with code 0, without asking.
TEST_F(SideMenuOnDisplay, QuitUpdaterEndsTheProcessDuringASlowDownload) {
    startAccessibility();
    const std::string installer(MakerPaths::tavriInstaller);
    simulator().state().updateContent(
        [&](quenmar::sim::MakerContent& content) { content.downloads[installer].size = 8 << 20; });
    simulator().state().faults().set("download", installer, quenmar::sim::Fault::slowBody(50ms, 16 << 10));
    startRunner();
    quenmar::sim::VolumeOptions tavri;
    tavri.model = "tavriB";
    tavri.serial = 123;
    plug(tavri);
    ASSERT_TRUE(press(QStringLiteral("Firmware/UPDATE")));
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Firmware/CANCEL")); }));
    // The downloader's probes and the start of the body have reached the simulator.
    ASSERT_TRUE(waitFor([&] { return !simulator().state().log().of("download", installer).empty(); }));
    saveScreenshot(QStringLiteral("downloading"));

    ASSERT_NO_FATAL_FAILURE(openMenu());
    EXPECT_TRUE(isShowing(QStringLiteral("Tavri B (123)")));
    saveScreenshot(QStringLiteral("menu"));
    // The program may end before it answers the press.
    press(QStringLiteral("Quit Updater"));
    ASSERT_TRUE(runnerEnded());
    EXPECT_EQ(runner_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner_.exitCode(), 0);
    // The download had not ended: nothing was copied to the device.
    EXPECT_FALSE(logText().contains(QStringLiteral("Copying"))) << logText().toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("🔄 Updating software for Tavri B"))) << logText().toStdString();
}

}  // namespace
