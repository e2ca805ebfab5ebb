#include <gtest/gtest.h>

#include "runner_on_display.h"
#include "sim/fault.h"
#include "sim/maker_paths.h"

namespace {

using quenmar::sim::MakerPaths;

// The side menu of the real runner, used as a user would, through its controls'
// names.
class SideMenuOnDisplay : public e2e::RunnerOnDisplay {};

TEST_F(SideMenuOnDisplay, OpensFromTheHeader) {
    startAccessibility();
    startRunner();
    ASSERT_TRUE(openMenu());
    // The menu's entries are made together: all show once one does.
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
    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(press(QStringLiteral("Minimize to Tray")));
    EXPECT_TRUE(waitFor([&] { return windowState() == QLatin1String("Iconic"); })) << windowState().toStdString();
    EXPECT_EQ(runner_.state(), QProcess::Running);
}

// The simulator holds the installer after its first bytes, so the download is still
// under way when the user quits: the process ends at once, with code 0, without asking.
TEST_F(SideMenuOnDisplay, QuitUpdaterEndsTheProcessDuringASlowDownload) {
    startAccessibility();
    const std::string installer(MakerPaths::tavriInstaller);
    simulator().state().updateContent(
        [&](quenmar::sim::MakerContent& content) { content.downloads[installer].size = 8 << 20; });
    simulator().state().faults().set("download", installer, quenmar::sim::Fault::holdAfter(256 << 10));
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

    ASSERT_TRUE(openMenu());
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
