#include "updater/updaters/upload_record.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>

#include "cloud/upload_history.h"
#include "support/local_files.h"
#include "support/log_capture.h"
#include "support/pump.h"
#include "utils/process_exit.h"

namespace {

using namespace quenmar;

// The file takes the uploads at most once a second: what it lacks when the process
// ends is written then, also a flight whose adding has not reached the pool. What
// the writes on the pool did is logged on the loop.
TEST(UploadRecord, WhatTheFileLacksIsWrittenAsTheProcessEnds) {
    testing_support::LogCapture log;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Hist.json"));
    ASSERT_TRUE(testing_support::putFile(path, "{\"accounts\":"));
    std::vector<int> exits;
    setExitHook([&exits](int code) { exits.push_back(code); });
    const auto restore = qScopeGuard([] { setExitHook(nullptr); });
    const auto record = std::make_shared<UploadRecord>(path);
    const auto add = [&](const QString& name) {
        return record->add(Flight(name, name.toUtf8(), DateTime::now()), QStringLiteral("1001"), QStringLiteral("k"));
    };
    const auto inFile = [&](const QString& name) {
        return UploadHistory::fromFile(path).isUploaded(name, QStringLiteral("1001"), QStringLiteral("k"));
    };

    testing_support::await(add(QStringLiteral("first.igc")));
    // Once written, on the loop.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !log.lines.isEmpty(); }));
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("🔄 %1 was damaged: kept as Hist.json.damaged").arg(path)});
    EXPECT_TRUE(inFile(QStringLiteral("first.igc")));
    testing_support::await(add(QStringLiteral("second.igc")));
    auto third = add(QStringLiteral("third.igc"));
    exitProcess(0);

    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(inFile(QStringLiteral("second.igc")));
    EXPECT_TRUE(inFile(QStringLiteral("third.igc")));
    testing_support::await(std::move(third));
}

}  // namespace
