#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "main.h"
#include "support/pump.h"
#include "toolkit/simulated_platform.h"
#include "updater/log_manager.h"
#include "utils/injector.h"
#include "utils/log.h"

namespace {

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto platform = std::make_shared<toolkit::SimulatedPlatform>(toolkit::OperatingSystem::Linux);
        platform->supportPath = QDir(folder.path()).filePath(QStringLiteral("Quenmar/Quenmar Updater"));
        toolkit::Platform::setCurrent(platform);
        quenmar::Injector::reset();
    }
    void TearDown() override {
        quenmar::log().onLog = nullptr;
        quenmar::Injector::reset();
        toolkit::Platform::setCurrent(nullptr);
    }

    QTemporaryDir folder;
};

TEST_F(StartUpTest, TheLogFileComesFirstAndReceivesEveryLaterLine) {
    testing_support::await(quenmar::runDependencyInjection());
    const auto& logManager = quenmar::Injector::get<quenmar::LogManager>();
    EXPECT_EQ(logManager.file(), QDir(folder.path()).filePath(QStringLiteral("Quenmar/Quenmar Updater/main.log")));

    const QString before = logManager.content();
    ::testing::internal::CaptureStdout();
    quenmar::log().emoji(quenmar::marker::usb, QStringLiteral("first"));
    quenmar::log().emoji(quenmar::marker::devices, QStringLiteral("second"));
    ::testing::internal::GetCapturedStdout();

    const QString after = logManager.content();
    ASSERT_TRUE(after.startsWith(before));
    const QStringList lines = after.mid(before.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": 🔌 first"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": 📱 second"))) << lines[1].toStdString();
}

}  // namespace
