#include "updater/updaters/upload_record.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>

#include "cloud/upload_history.h"
#include "support/local_files.h"
#include "support/log_capture.h"
#include "support/pump.h"
#include "toolkit/scheduler.h"
#include "utils/process_exit.h"

namespace {

using namespace quenmar;

// A record file that reads as damaged: the first write logs that it kept it aside,
// once that write is over.
class UploadRecordTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testing_support::putFile(path, "{\"accounts\":")); }

    void add(const QString& name) {
        record->add(Flight(name, name.toUtf8(), DateTime::now()), QStringLiteral("1001"), QStringLiteral("k"));
    }
    bool inFile(const QString& name) const {
        return UploadHistory::fromFile(path).isUploaded(name, QStringLiteral("1001"), QStringLiteral("k"));
    }
    // Pumps until the first write has ended.
    bool firstWriteEnded() const {
        return testing_support::pumpUntil([this] { return !log.lines.isEmpty(); }) &&
               log.lines == QStringList{QStringLiteral("🔄 %1 was damaged: kept as Hist.json.damaged").arg(path)};
    }

    testing_support::LogCapture log;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Hist.json"));
    const std::shared_ptr<UploadRecord> record = std::make_shared<UploadRecord>(path);
};

// The first upload goes to the file at once; those that come within the write
// interval after a write wait for it to pass, and go together. A flight waiting
// for the file counts as uploaded already.
TEST_F(UploadRecordTest, UploadsWithinTheWriteIntervalGoToTheFileTogether) {
    testing_support::ManualClock clock;
    toolkit::Scheduler& scheduler = toolkit::Scheduler::instance();
    add(QStringLiteral("first.igc"));
    EXPECT_EQ(scheduler.nextDue(), toolkit::Duration{0});
    clock.advance(toolkit::Duration{0});
    ASSERT_TRUE(firstWriteEnded());
    EXPECT_TRUE(inFile(QStringLiteral("first.igc")));

    add(QStringLiteral("second.igc"));
    add(QStringLiteral("third.igc"));
    EXPECT_EQ(scheduler.nextDue(), UploadRecord::writeInterval);
    clock.advance(UploadRecord::writeInterval - toolkit::Duration{1});
    EXPECT_FALSE(inFile(QStringLiteral("second.igc")));
    const std::vector<Flight> left = testing_support::await(
        record->notUploaded({Flight(QStringLiteral("first.igc"), std::nullopt, DateTime::now()),
                             Flight(QStringLiteral("third.igc"), std::nullopt, DateTime::now()),
                             Flight(QStringLiteral("fourth.igc"), std::nullopt, DateTime::now())},
                            QStringLiteral("1001"), QStringLiteral("k")));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].filename, QStringLiteral("fourth.igc"));

    clock.advance(toolkit::Duration{1});
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] { return inFile(QStringLiteral("second.igc")) && inFile(QStringLiteral("third.igc")); }));
}

// What the file lacks when the process ends is written then, on the loop. What the
// writes on the pool did is logged on the loop.
TEST_F(UploadRecordTest, WhatTheFileLacksIsWrittenAsTheProcessEnds) {
    std::vector<int> exits;
    setExitHook([&exits](int code) { exits.push_back(code); });
    const auto restore = qScopeGuard([] { setExitHook(nullptr); });

    add(QStringLiteral("first.igc"));
    ASSERT_TRUE(firstWriteEnded());
    EXPECT_TRUE(inFile(QStringLiteral("first.igc")));
    add(QStringLiteral("second.igc"));
    add(QStringLiteral("third.igc"));
    exitProcess(0);

    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(inFile(QStringLiteral("second.igc")));
    EXPECT_TRUE(inFile(QStringLiteral("third.igc")));
}

}  // namespace
