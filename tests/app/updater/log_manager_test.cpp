/*
 * Checks LogManager, which appends timestamped lines to a log file and moves an oversized or
 * non-regular file aside. It reports its own failures on standard error. A fixed clock makes every
 * line's prefix and the rotated file's suffix known in advance, and each test works in its own
 * temporary folder. One test connects the manager to the global log through its onLog hook.
 * TearDown clears that hook because it captures a manager that dies with the test.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "updater/log_manager.h"
#include "utils/log.h"

using quenmar::LogManager;

namespace {

// Given in local time, the zone the prefix is printed in, so the expected text holds on any
// machine.
const QDateTime writtenAt(QDate(2020, 12, 1), QTime(14, 3, 7, 512), Qt::LocalTime);

class LogManagerTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    // ASSERT in a void helper only returns from the helper; the calling test carries on after a
    // failure here.
    static void fill(const QString& file, qint64 size) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(QByteArray(size, 'x')), size);
    }

    static QByteArray bytes(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    void TearDown() override { quenmar::log().onLog = nullptr; }

    QTemporaryDir folder;
    // Every call returns the same instant, so both line prefixes and rotated names are
    // predictable.
    LogManager::Clock clock = [] { return writtenAt; };
};

TEST_F(LogManagerTest, EachLineIsAppendedWithItsLocalTime) {
    // The nested folders do not exist yet; the constructor creates them.
    LogManager manager(path("Quenmar/Quenmar Updater/Logs/main.log"), clock);
    EXPECT_TRUE(QDir(path("Quenmar/Quenmar Updater/Logs")).exists());
    manager.write(QStringLiteral("✨ App started with arguments ()"));
    // A line with a newline is written as it is: only its first physical line gets the prefix.
    manager.write(QStringLiteral("🔄 two\nlines"));
    EXPECT_EQ(QString::fromUtf8(bytes(manager.file())),
              "2020-12-01T14:03:07.512: ✨ App started with arguments ()\n"
              "2020-12-01T14:03:07.512: 🔄 two\nlines\n");
    // content() returns the whole file as text.
    EXPECT_EQ(manager.content(), QString::fromUtf8(bytes(manager.file())));
}

TEST_F(LogManagerTest, AFileOverTheLimitIsMovedAsideAtStart) {
    const QString file = path("main.log");
    // The rotated name is the log's path plus "." and the clock's milliseconds since the epoch.
    const QString rotated = file + "." + QString::number(writtenAt.toMSecsSinceEpoch());
    // One byte over 1500000, the size the next test shows is still kept in place.
    fill(file, 1500001);
    LogManager manager(file, clock);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(QFileInfo(rotated).size(), 1500001);
    manager.write(QStringLiteral("📱 first"));
    EXPECT_EQ(bytes(file), "2020-12-01T14:03:07.512: 📱 first\n");
}

TEST_F(LogManagerTest, AFileAtTheLimitStays) {
    const QString file = path("main.log");
    fill(file, 1500000);
    LogManager manager(file, clock);
    manager.write(QStringLiteral("📱 appended"));
    // At exactly the limit the file is appended to, not rotated: its size grows by one prefixed
    // line and no rotated file appears.
    EXPECT_EQ(QFileInfo(file).size(), 1500000 + QByteArray("2020-12-01T14:03:07.512: 📱 appended\n").size());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"main.log"});
}

TEST_F(LogManagerTest, AFailedRotationLosesNothing) {
    const QString file = path("main.log");
    fill(file, 1500001);
    // The rotated name is taken, so the copy fails and the log must stay.
    fill(file + "." + QString::number(writtenAt.toMSecsSinceEpoch()), 3);
    LogManager manager(file, clock);
    // Still all 1500001 bytes at the original path.
    EXPECT_EQ(QFileInfo(file).size(), 1500001);
}

TEST_F(LogManagerTest, AFolderThatCannotBeCreatedSendsTheLogToStandardError) {
    // A plain file named "blocked" makes the log folder impossible to create.
    fill(path("blocked"), 1);
    ::testing::internal::CaptureStderr();
    LogManager manager(path("blocked/main.log"), clock);
    manager.write(QStringLiteral("✨ App started with arguments ()"));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Could not create the log folder"), std::string::npos) << errors;
    EXPECT_NE(errors.find("2020-12-01T14:03:07.512: ✨ App started with arguments ()\n"), std::string::npos) << errors;
    // With no file behind it, content() is empty rather than failing.
    EXPECT_EQ(manager.content(), "");
}

// A folder that cannot take the log (read-only, full, gone) would otherwise add a
// line to standard error for every line logged.
TEST_F(LogManagerTest, AFailedAppendIsPrintedOnceUntilAnAppendSucceedsAndNeverLoggedAgain) {
    // The logs folder is created here and removed at the start of each round below.
    LogManager manager(path("logs/main.log"), clock);
    int hookCalls = 0;
    quenmar::log().onLog = [&](const QString& line) {
        ++hookCalls;
        // Every global log line goes to the manager, so the failing append happens inside logging;
        // hookCalls below shows the failure message itself never passes through here.
        manager.write(line);
    };
    const auto failingLines = [&] {
        // Removing the folder, log file included, makes every append in this round fail.
        EXPECT_TRUE(QDir(path("logs")).removeRecursively());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        for (const char* line : {"mounted", "found", "ejected"})
            EXPECT_NO_THROW(quenmar::log().emoji(quenmar::marker::usb, QString::fromLatin1(line)));
        const std::string errors = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        return errors;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string errors = failingLines();
        EXPECT_NE(errors.find("Could not append to the log file"), std::string::npos) << errors;
        // Three failing lines but one newline on standard error: the message is printed once.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        // The folder back: the next line is appended, and a later failure is told again.
        ASSERT_TRUE(QDir().mkpath(path("logs")));
        // Written directly, not through the hook, and it succeeds, so the failure message is
        // printed again on the next round.
        manager.write(QStringLiteral("🔌 back"));
        // The folder was recreated empty, so the file holds only this line.
        EXPECT_EQ(bytes(manager.file()), "2020-12-01T14:03:07.512: 🔌 back\n");
    }
    // Three lines in each of two rounds; the failure messages add no calls.
    EXPECT_EQ(hookCalls, 6);
}

// A link, a FIFO or a folder in the log's place is moved aside as it stands, at
// start or when it shows up later; nothing is written through it or waited on.
TEST_F(LogManagerTest, WhatIsNotARegularFileIsMovedAsideNeverFollowedNorWaitedOn) {
    const QString file = path("main.log");
    const QString rotated = file + "." + QString::number(writtenAt.toMSecsSinceEpoch());
    const QString target = path("elsewhere");
    fill(target, 3);
    // Three things planted at the log's path in turn: a symbolic link to a real file, a FIFO and a
    // folder.
    const std::function<bool()> plants[] = {
        [&] { return QFile::link(target, file); },
        [&] { return ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0; },
        [&] { return QDir().mkdir(file); },
    };
    for (const bool atStart : {true, false}) {
        for (const auto& plant : plants) {
            SCOPED_TRACE(atStart ? "at start" : "while running");
            std::optional<LogManager> manager;
            // While running, the manager exists before the entry appears, so it has to notice it
            // when writing.
            if (!atStart)
                manager.emplace(file, clock);
            ASSERT_TRUE(plant());
            // Recorded before a manager built at start can move the entry aside.
            const bool link = QFileInfo(file).isSymLink(), folder = QFileInfo(file).isDir();
            if (atStart)
                manager.emplace(file, clock);
            // content() does not read through the planted entry.
            EXPECT_EQ(manager->content(), "");
            manager->write(QStringLiteral("📱 written"));
            // The new file holds only the new line, so nothing was appended through a link or put
            // inside a folder.
            EXPECT_EQ(bytes(file), "2020-12-01T14:03:07.512: 📱 written\n");
            const QFileInfo movedAside(rotated);
            // The entry moved aside keeps its kind: a link stays a link and a folder stays a
            // folder.
            EXPECT_EQ(movedAside.isSymLink(), link);
            EXPECT_EQ(movedAside.isDir(), folder);
            // The link's target is untouched.
            EXPECT_EQ(bytes(target), "xxx");
            ASSERT_TRUE(QFile::remove(file));
            // rmdir covers the planted folder, which remove does not.
            ASSERT_TRUE(QFile::remove(rotated) || QDir().rmdir(rotated));
        }
    }
}

TEST_F(LogManagerTest, ContentIsEmptyWhenMissingOrNotUtf8) {
    LogManager manager(path("main.log"), clock);
    EXPECT_EQ(manager.content(), "");
    QFile out(manager.file());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // These bytes are not valid UTF-8, and content() gives an empty string rather than a partial
    // decode.
    out.write("caf\xE9\n");
    out.close();
    EXPECT_EQ(manager.content(), "");
}

}  // namespace
