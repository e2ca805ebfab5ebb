#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "runner_on_display.h"
#include "sim/maker_paths.h"

namespace {

using namespace std::chrono_literals;
using quenmar::sim::MakerPaths;

// The main page of the real runner, used as a user would.
class MainPageOnDisplay : public e2e::RunnerOnDisplay {};

// A Tavri B appears, its firmware is updated, then it is ejected.
TEST_F(MainPageOnDisplay, UpdateThenEjectATavri) {
    startAccessibility();
    startRunner();
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Connect device to USB")); }));
    saveScreenshot(QStringLiteral("empty"));

    quenmar::sim::VolumeOptions tavri;
    tavri.model = "tavriB";
    tavri.serial = 123;
    const QString root = plug(tavri);
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Firmware/version 8.05 available")); }));
    EXPECT_TRUE(isShowing(QStringLiteral("Tavri B")));
    EXPECT_TRUE(isShowing(QStringLiteral("software serial: 123")));
    saveScreenshot(QStringLiteral("offered"));

    ASSERT_TRUE(press(QStringLiteral("Firmware/UPDATE")));
    ASSERT_TRUE(
        waitFor([&] { return isShowing(QStringLiteral("Firmware/up-to-date - please reboot your device")); }, 120s))
        << logText().toStdString();
    const std::string installer(MakerPaths::tavriInstaller);
    const std::string served = simulator().state().content()->downloads.at(installer).bytesFor(installer);
    EXPECT_TRUE(e2e::fileBytes(QDir(root).filePath(QStringLiteral("UpdateTavri.exe"))) ==
                QByteArray(served.data(), qsizetype(served.size())));
    saveScreenshot(QStringLiteral("updated"));

    ASSERT_TRUE(press(QStringLiteral("EJECT")));
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Connect device to USB")); }));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo(QDir(volumes()).filePath(QStringLiteral(".ejected/") + QFileInfo(root).fileName())).isDir());
    saveScreenshot(QStringLiteral("ejected"));
}

}  // namespace
