#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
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

// A tmpfs of a given size on a folder for as long as this lives: a folder that fills,
// or is read-only, whoever runs on it (chmod stops no root). Only root may mount.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& folder) : folder_(QFile::encodeName(folder)) {}
    ~SmallFileSystem() {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mount(const char* size) {
        mounted_ =
            QDir().mkpath(QFile::decodeName(folder_)) && ::mount("tmpfs", folder_.constData(), "tmpfs", 0, size) == 0;
        return mounted_;
    }
    bool makeReadOnly() const {
        return ::mount(nullptr, folder_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Takes every byte still free.
    void fill() const {
        const int file = ::open((folder_ + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const QByteArray block(4096, 'x');
        while (file >= 0 && ::write(file, block.constData(), size_t(block.size())) > 0) {
        }
        ::close(file);
    }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

// How often the program said that folder cannot be written, for why.
qsizetype unwritableNotices(const QString& output, const QString& folder, const QString& why) {
    return output.count(
        QStringLiteral("%1 cannot be written (%2): settings, the log and the flight record are not kept\n")
            .arg(folder, why));
}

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
    const QString output = printed();
    EXPECT_EQ(runner_.state(), QProcess::Running);
    for (const char* warning : {"qt.svg", "QFont", "could not be registered", "is missing", "Cannot open", "💥"})
        EXPECT_FALSE(output.contains(QString::fromUtf8(warning))) << warning << "\n" << output.toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("💥"))) << logText().toStdString();
    saveScreenshot();
}

// A second start hands its arguments to the first, which comes to the front and
// logs them once, and ends before it touches anything of the first's.
TEST_F(RunnerOnDisplay, ASecondStartRaisesTheFirstAndEnds) { expectASecondStartRaisesTheFirst(); }

// The socket lies in the runtime folder, its path short whatever the data folder's: a
// socket's path has at most 107 bytes, and this data folder's alone has more.
TEST_F(RunnerOnDisplay, ASecondStartOnADataFolderOfALongPathRaisesTheFirst) {
    dataHome_ = QDir(home_.path()).filePath(QString(110, QLatin1Char('d')));
    expectASecondStartRaisesTheFirst();
}

// Where the socket once lay beside the lock, a folder left there is in nobody's way.
TEST_F(RunnerOnDisplay, ASecondStartRaisesTheFirstWithAFolderBesideTheLock) {
    ASSERT_TRUE(QDir().mkpath(QDir(applicationData()).filePath(QStringLiteral("instance.socket"))));
    expectASecondStartRaisesTheFirst();
}

// Its lock goes to the runtime folder: still one window, and the program says once what
// cannot be kept; the log's own complaint comes once at the most.
TEST_F(RunnerOnDisplay, AReadOnlyDataFolderStillHasOneWindow) {
    SmallFileSystem data(applicationData());
    if (!data.mount("size=1m") || !data.makeReadOnly())
        GTEST_SKIP() << "no tmpfs can be mounted here (root only): chmod alone makes no folder read-only for root";
    startWindowManager();
    startRunner({QStringLiteral("-startup")}, QProcess::MergedChannels);
    ASSERT_TRUE(waitFor([&] { return windowState() == QLatin1String("Iconic"); })) << windowState().toStdString();

    EXPECT_EQ(runAgain({QStringLiteral("-x")}), 0);
    EXPECT_TRUE(waitFor([&] { return windowState() == QLatin1String("Normal"); })) << windowState().toStdString();
    EXPECT_EQ(runner_.state(), QProcess::Running);
    const QString output = printed();
    EXPECT_EQ(unwritableNotices(output, applicationData(), QStringLiteral("Read-only file system")), 1)
        << output.toStdString();
    EXPECT_LE(output.count(QStringLiteral("Could not append to the log file")), 1) << output.toStdString();
}

// A quit ends the process without destructors; its lock is let go all the same, and a
// folder that has no byte left after it still gives a start, and one window.
TEST_F(RunnerOnDisplay, AFullDataFolderStillStartsAfterAQuitAndHasOneWindow) {
    SmallFileSystem data(applicationData());
    if (!data.mount("size=64k"))
        GTEST_SKIP() << "no tmpfs can be mounted here (root only)";
    startRunner();
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("App started with arguments ()")); }));
    runner_.terminate();  // the quit, as the menu's
    ASSERT_TRUE(runnerEnded());
    EXPECT_EQ(runner_.exitCode(), 0);
    data.fill();

    startRunner({QStringLiteral("-again")}, QProcess::MergedChannels);
    EXPECT_TRUE(waitFor([&] { return !windowId().isEmpty(); }));
    EXPECT_EQ(runAgain({QStringLiteral("-third")}), 0);
    EXPECT_EQ(runner_.state(), QProcess::Running);
    const QString output = printed();
    EXPECT_EQ(unwritableNotices(output, applicationData(), QStringLiteral("No space left on device")), 1)
        << output.toStdString();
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
