#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "runner_on_display.h"
#include "sim/device_identity.h"
#include "sim/fault.h"
#include "sim/reply.h"

namespace {

using namespace std::chrono_literals;
using e2e::run;
using e2e::RunnerOnDisplay;

TEST(Runner, ExportsItsSixFunctions) {
    const QString symbols = run(
        QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(QUENMAR_RUNNER)});
    for (const char* name :
         {"answer_to_everything", "answer_callback", "arguments", "create_link", "bring_to_front", "minimize"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(symbols.contains(QStringLiteral(" T %1\n").arg(QLatin1String(name)))) << symbols.toStdString();
    }
}

TEST_F(RunnerOnDisplay, OpensItsWindowAndPreparesTheLogFolder) {
    startRunner();
    EXPECT_TRUE(waitFor([&] { return hasWindow(QStringLiteral("Quenmar Updater")); }));
    // The log file writer is the first service; it creates the application data folder.
    EXPECT_TRUE(waitFor([&] { return QFileInfo(applicationData()).isDir(); }));
    EXPECT_EQ(runner_.state(), QProcess::Running);
}

TEST_F(RunnerOnDisplay, LogsItsArgumentsAndStartsMinimisedAtLogIn) {
    startWindowManager();
    startRunner({QStringLiteral("-startup"), QStringLiteral("-x")});
    EXPECT_TRUE(waitFor([&] {
        return logText().contains(QStringLiteral(": ✨ App started with arguments (-startup -x)\n"));
    })) << logText().toStdString();
    EXPECT_TRUE(waitFor([&] { return windowState() == QLatin1String("Iconic"); })) << windowState().toStdString();
}

// The fonts and pictures come from inside the program: nothing is missing, no
// font or picture warning, no crash line; the window as the user sees it is saved.
TEST_F(RunnerOnDisplay, StartsWithItsEmbeddedFontsAndPictures) {
    startRunner({}, QProcess::MergedChannels);
    // The first look at the volumes ends the start-up: it comes after every updater's
    // first refresh, long after the window first showed.
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("📱 Found ")) && !windowId().isEmpty(); }))
        << logText().toStdString();
    QByteArray output;
    while (runner_.waitForReadyRead(0))
        output += runner_.readAll();
    output += runner_.readAll();
    EXPECT_EQ(runner_.state(), QProcess::Running);
    const QString printed = QString::fromUtf8(output);
    for (const char* warning : {"qt.svg", "QFont", "could not be registered", "is missing", "Cannot open", "💥"})
        EXPECT_FALSE(printed.contains(QString::fromUtf8(warning))) << warning << "\n" << printed.toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("💥"))) << logText().toStdString();
    saveScreenshot();
}

// A second start hands its arguments to the first, which comes to the front and
// logs them once, and ends before it touches anything of the first's.
TEST_F(RunnerOnDisplay, ASecondStartRaisesTheFirstAndEnds) {
    startWindowManager();
    startRunner({QStringLiteral("-startup")});
    ASSERT_TRUE(waitFor([&] { return windowState() == QLatin1String("Iconic"); })) << windowState().toStdString();

    EXPECT_EQ(runAgain({QStringLiteral("-x"), QStringLiteral("two words")}), 0);
    EXPECT_TRUE(waitFor([&] { return windowState() == QLatin1String("Normal"); })) << windowState().toStdString();
    const QString log = logText();
    EXPECT_EQ(log.count(QStringLiteral(": ✨ Started again with arguments (-x two words)\n")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("App started with arguments")), 1) << log.toStdString();
    EXPECT_EQ(runner_.state(), QProcess::Running);
}

// A first start that was killed leaves its locks and its socket behind; the next
// start takes them over and opens its window.
TEST_F(RunnerOnDisplay, WhatAKilledStartLeftNeverStopsTheNext) {
    startRunner();
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("App started with arguments ()")); }));
    runner_.kill();
    ASSERT_TRUE(runnerEnded());
    const QDir data(applicationData());
    EXPECT_TRUE(QFileInfo::exists(data.filePath(QStringLiteral("instance.lock"))));
    // The socket and its lock, named by the data folder's digest.
    const QStringList runtime =
        QDir(runtimeFolder()).entryList({QStringLiteral("quenmar-updater-*")}, QDir::AllEntries | QDir::System);
    EXPECT_EQ(
        runtime.filter(QRegularExpression(QStringLiteral("^quenmar-updater-[0-9a-f]{16}\\.(lock|socket)$"))).size(), 2)
        << runtime.join(' ').toStdString();

    startRunner({QStringLiteral("-again")});
    EXPECT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("App started with arguments (-again)")); }));
    EXPECT_TRUE(waitFor([&] { return !windowId().isEmpty(); }));
    // It holds the lock now: a third start is handed over to it.
    EXPECT_EQ(runAgain({QStringLiteral("-third")}), 0);
    EXPECT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Started again with arguments (-third)")); }));
}

// Closing the window while a sign-in's answer is parsed on the pool: the program
// ends at once and cleanly (under the sanitizers too, which would end it otherwise).
TEST_F(RunnerOnDisplay, ClosingDuringASignInsParseEndsCleanly) {
    const std::string key = quenmar::sim::DeviceIdentity::keyFor("tavriB", 123);
    simulator().state().cloud().update([&](quenmar::sim::CloudContent& content) {
        content.devices.push_back(quenmar::sim::CloudDevice::paired(key, content.accounts.front().id));
    });
    // The account's answer is held back, then comes all at once, a wide list to parse.
    nlohmann::ordered_json wide = nlohmann::ordered_json::array();
    for (int i = 0; i < 500000; ++i)
        wide.push_back({{"n", i}});
    simulator().state().setReply("account", "/v1/accounts/me/integrations",
                                 quenmar::sim::Reply::json({{"integrations", wide}}));
    simulator().state().faults().set("account", "/v1/accounts/me/integrations", quenmar::sim::Fault::stall());
    startRunner();
    quenmar::sim::VolumeOptions tavri;
    tavri.model = "tavriB";
    tavri.serial = 123;
    plug(tavri);
    ASSERT_TRUE(
        waitFor([&] { return !simulator().state().log().of("account", "/v1/accounts/me/integrations").empty(); }, 60s))
        << logText().toStdString();
    simulator().state().releaseStalls();
    closeWindow();
    ASSERT_TRUE(runnerEnded());
    EXPECT_EQ(runner_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner_.exitCode(), 0);
    EXPECT_FALSE(logText().contains(QStringLiteral("💥"))) << logText().toStdString();
}

}  // namespace
