#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "utils/log.h"

namespace {

// Keeps the global logger's hook as the test found it.
class LoggerTest : public ::testing::Test {
protected:
    void TearDown() override { quenmar::log().onLog = nullptr; }
};

TEST_F(LoggerTest, LineIsMarkerBlankMessagePrintedThenHandedOn) {
    QStringList hooked;
    quenmar::log().onLog = [&](const QString& line) { hooked.append(line); };
    ::testing::internal::CaptureStdout();
    quenmar::log().emoji(quenmar::marker::updaters, QStringLiteral("Copying done"));
    quenmar::log().emoji(quenmar::marker::cloud, QStringLiteral("Sign-in failed"));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "🔄 Copying done\n☁️ Sign-in failed\n");
    EXPECT_EQ(hooked, QStringList({QStringLiteral("🔄 Copying done"), QStringLiteral("☁️ Sign-in failed")}));
}

TEST_F(LoggerTest, ControlCharactersCannotForgeALine) {
    QStringList hooked;
    quenmar::log().onLog = [&](const QString& line) { hooked.append(line); };
    ::testing::internal::CaptureStdout();
    quenmar::log().emoji(quenmar::marker::usb,
                         QStringLiteral("Mounted /media/A\n2026-01-01T00:00:00: 📱 Found 0 devices\r\t\x1b[2J\x01"));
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
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "🔌 mounted\n");
}

}  // namespace
