/*
 * Tests for the global logger. Each emoji call prints the marker, a blank and the message to
 * standard output, then hands the same line to the onLog hook if one is set. Control characters
 * are escaped, so one call gives exactly one line. A hook that throws does so after the printing.
 * A line from another thread reaches the hook only when the loop is pumped.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>
#include <thread>

#include "support/pump.h"
#include "utils/log.h"

namespace {

// Keeps the global logger's hook as the test found it.
class LoggerTest : public ::testing::Test {
protected:
    // Clears the hook after each test: the logger is global, so a hook left set would still point
    // into the locals of a finished test.
    void TearDown() override { quenmar::log().onLog = nullptr; }
};

TEST_F(LoggerTest, LineIsMarkerBlankMessagePrintedThenHandedOn) {
    QStringList hooked;
    quenmar::log().onLog = [&](const QString& line) { hooked.append(line); };
    ::testing::internal::CaptureStdout();
    quenmar::log().emoji(quenmar::marker::updaters, QStringLiteral("Copying done"));
    quenmar::log().emoji(quenmar::marker::cloud, QStringLiteral("Sign-in failed"));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The updaters marker prints as 🔄 and cloud as ☁️. Standard output gets a newline after each
    // line, but the hook gets the line without one.
    EXPECT_EQ(printed, "🔄 Copying done\n☁️ Sign-in failed\n");
    EXPECT_EQ(hooked, QStringList({QStringLiteral("🔄 Copying done"), QStringLiteral("☁️ Sign-in failed")}));
}

TEST_F(LoggerTest, ControlCharactersCannotForgeALine) {
    QStringList hooked;
    quenmar::log().onLog = [&](const QString& line) { hooked.append(line); };
    ::testing::internal::CaptureStdout();
    quenmar::log().emoji(quenmar::marker::usb,
                         QStringLiteral("Mounted /media/A\n2026-01-01T00:00:00: 📱 Found 0 devices\r\t\x1b[2J\x01"));
    // Newline, carriage return, tab, escape and \x01 each come out as a backslash escape, so the
    // forged timestamp and device line stay inside the one logged line.
    const QString expected =
        QStringLiteral("🔌 Mounted /media/A\\n2026-01-01T00:00:00: 📱 Found 0 devices\\r\\t\\x1b[2J\\x01");
    EXPECT_EQ(QString::fromStdString(::testing::internal::GetCapturedStdout()), expected + QLatin1Char('\n'));
    EXPECT_EQ(hooked, QStringList{expected});
}

TEST_F(LoggerTest, WithoutHookLinesAreOnlyPrinted) {
    ::testing::internal::CaptureStdout();
    quenmar::log().emoji(quenmar::marker::start, QStringLiteral("before the log file"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "✨ before the log file\n");
}

TEST_F(LoggerTest, HookErrorReachesTheCaller) {
    quenmar::log().onLog = [](const QString&) { throw std::runtime_error("disk gone"); };
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(quenmar::log().emoji(quenmar::marker::usb, QStringLiteral("mounted")), std::runtime_error);
    // Printing comes before the hook, so the line is on standard output even though the hook
    // threw.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "🔌 mounted\n");
}

// The hook (the log file) lives on the loop: a line written by work on another thread
// is printed at once and handed to the hook there.
TEST_F(LoggerTest, ALineFromAnotherThreadReachesTheHookOnTheLoop) {
    const std::thread::id loop = std::this_thread::get_id();
    QStringList hooked;
    bool allOnLoop = true;
    quenmar::log().onLog = [&](const QString& line) {
        // Stays true only if every call of the hook ran on the thread that started the test.
        allOnLoop = allOnLoop && std::this_thread::get_id() == loop;
        hooked.append(line);
    };
    ::testing::internal::CaptureStdout();
    std::thread([] { quenmar::log().emoji(quenmar::marker::updaters, QStringLiteral("written aside")); }).join();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "🔄 written aside\n");
    // Right after the thread joins, the hook has not yet run; only pumping the loop delivers the
    // line.
    EXPECT_TRUE(hooked.isEmpty());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !hooked.isEmpty(); }));
    EXPECT_EQ(hooked, QStringList{QStringLiteral("🔄 written aside")});
    EXPECT_TRUE(allOnLoop);
}

}  // namespace
