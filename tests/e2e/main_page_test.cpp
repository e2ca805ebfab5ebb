#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "runner_on_display.h"
#include "sim/fault.h"
#include "sim/maker_paths.h"

namespace {

using namespace std::chrono_literals;
using quenmar::sim::MakerPaths;

// The main page of the real runner, used as a user would.
class MainPageOnDisplay : public e2e::RunnerOnDisplay {};

// A Tavri B appears, its firmware is updated, then it is ejected. A screen reader
// listening meanwhile hears of the update only what changes on screen: each new
// percentage of the bar and the texts that change, never again the names,
// descriptions and values of what stays as it was.
TEST_F(MainPageOnDisplay, UpdateThenEjectATavri) {
    startAccessibility();
    // More than 10,000 progress steps: 20 MiB are copied in 2 KiB pieces.
    const std::string installer(MakerPaths::tavriInstaller);
    simulator().state().updateContent(
        [&](quenmar::sim::MakerContent& content) { content.downloads[installer].size = std::size_t(20) << 20; });
    startRunner();
    startListening();
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Connect device to USB")); }));
    saveScreenshot(QStringLiteral("empty"));

    quenmar::sim::VolumeOptions tavri;
    tavri.model = "tavriB";
    tavri.serial = 123;
    const QString root = plug(tavri);
    for (const char* shown : {"Tavri B", "software serial: 123", "Firmware/version 8.05 available"}) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(waitFor([&] { return isShowing(QString::fromLatin1(shown)); }));
    }
    saveScreenshot(QStringLiteral("offered"));

    heard();
    ASSERT_TRUE(press(QStringLiteral("Firmware/UPDATE")));
    ASSERT_TRUE(
        waitFor([&] { return isShowing(QStringLiteral("Firmware/up-to-date - please reboot your device")); }, 120s))
        << logText().toStdString();
    std::map<QString, int> events = heard();
    QString list;
    for (const auto& [type, count] : events)
        list += QStringLiteral("%1 %2\n").arg(count).arg(type);
    const int values = events[QStringLiteral("object:property-change:accessible-value")];
    const int names = events[QStringLiteral("object:property-change:accessible-name")];
    int others = -values - names;
    for (const auto& [type, count] : events)
        others += count;
    // The bar's percentages from 0 to 100, some of them at least.
    EXPECT_GT(values, 0) << list.toStdString();
    EXPECT_LE(values, 101) << list.toStdString();
    // Each percentage renames the label that shows it; a few texts of the row and
    // of the EJECT row change as the update starts and ends.
    EXPECT_LE(names, values + 20) << list.toStdString();
    EXPECT_LE(others, 30) << list.toStdString();

    const std::string served = simulator().state().content()->downloads.at(installer).bytesFor(installer);
    EXPECT_TRUE(e2e::fileBytes(QDir(root).filePath(QStringLiteral("UpdateTavri.exe"))) ==
                QByteArray(served.data(), qsizetype(served.size())));
    saveScreenshot(QStringLiteral("updated"));

    // Return presses the row, as on every desktop.
    ASSERT_TRUE(pressKey(QStringLiteral("EJECT"), QStringLiteral("Return")));
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Connect device to USB")); }));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo(QDir(volumes()).filePath(QStringLiteral(".ejected/") + QFileInfo(root).fileName())).isDir());
    saveScreenshot(QStringLiteral("ejected"));
}

// UPDATE pressed twice, 0.3 s apart, while the server has not answered yet: the
// first press shows the run at once, so the second cancels it. One run was started,
// and EJECT ejects without asking about an update in progress.
TEST_F(MainPageOnDisplay, ADoublePressStartsOneRunAndCancelsIt) {
    startAccessibility();
    startRunner();
    quenmar::sim::VolumeOptions tavri;
    tavri.model = "tavriB";
    tavri.serial = 123;
    const QString root = plug(tavri);
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Firmware/version 8.05 available")); }));

    const std::string installer(MakerPaths::tavriInstaller);
    const auto gets = [&] {
        const auto requests = simulator().state().log().of("download", installer);
        return std::count_if(requests.begin(), requests.end(),
                             [](const auto& request) { return request.method == "GET"; });
    };
    simulator().state().faults().set("download", installer, quenmar::sim::Fault::stall());
    ASSERT_TRUE(pressTwice(QStringLiteral("Firmware/UPDATE")));
    ASSERT_TRUE(waitFor([&] { return gets() > 0; }));
    ASSERT_TRUE(press(QStringLiteral("EJECT")));
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(root) || isShowing(QStringLiteral("Continue Updating")); }));
    saveScreenshot(QStringLiteral("double-press"));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(logText().count(QStringLiteral("Updating software for Tavri B")), 1) << logText().toStdString();
    EXPECT_EQ(gets(), 1);
    simulator().state().releaseStalls();
}

}  // namespace
