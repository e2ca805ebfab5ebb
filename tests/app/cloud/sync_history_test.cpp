/*
 * Tests SyncHistory, the per-volume record of downloaded collection files. Entries are keyed by
 * file name and keep the order in which they were first written. The JSON is written to sync.json
 * and read back, and isUpToDate judges a collection against the record and the file on disk. A
 * read stops at the first part that does not parse, keeps what came before and marks the history
 * damaged; the next toFile moves the old bytes aside to sync.json.damaged and logs that. A write
 * whose JSON would pass the 4 MiB cap leaves the file as it was.
 */
#include "cloud/sync_history.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cloud/collection.h"
#include "support/local_files.h"
#include "support/log_capture.h"
#include "support/pinned_time_zone.h"
#include "support/pump.h"

namespace {

using testing_support::putFile;

using quenmar::Collection;
using quenmar::DateTime;
using quenmar::ordered_json;
using quenmar::SyncHistory;

// Dereferences the parse result unchecked, so only well-formed literals may be passed.
DateTime utc(const char* text) { return *DateTime::parse(QString::fromUtf8(text)); }

class SyncHistoryTest : public ::testing::Test {
protected:
    QString onVolume(const QString& name) const { return QDir(volume.path()).filePath(name); }
    // Returns an empty array when sync.json is missing, so a failed write shows up as a mismatch
    // instead of a crash.
    QByteArray written() const {
        QFile file(onVolume(QStringLiteral("sync.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Local times here are Paris times, so a local noon in May is the instant 10:00 UTC.
    testing_support::PinnedTimeZone zone{"Europe/Paris"};
    QTemporaryDir volume;
};

TEST_F(SyncHistoryTest, WritesTheCompactRecordInFirstWrittenOrder) {
    SyncHistory history;
    // A full path is recorded under its file name alone: this key becomes "A.cup", just as
    // "elsewhere/B.cup" becomes "B.cup".
    history.setAsDownloaded(onVolume(QStringLiteral("A.cup")), utc("2021-05-01T10:00:00Z"),
                            DateTime::local(2021, 5, 1, 12));
    history.setAsDownloaded(QStringLiteral("elsewhere/B.cup"), utc("2021-05-02T10:00:00.123456Z"),
                            DateTime::local(2021, 5, 2, 12, 0, 0, 250));
    // Replacing keeps the place.
    const auto& replaced =
        history.setAsDownloaded(QStringLiteral("A.cup"), utc("2021-06-01T08:00:00.5Z"), DateTime::local(2021, 6, 1, 9));
    EXPECT_EQ(replaced.name, QStringLiteral("A.cup"));
    ASSERT_TRUE(testing_support::await(history.toFile(volume.path(), QStringLiteral("sync.json"))));
    // Remote times keep their Z and at least milliseconds: ".5Z" is written ".500Z", and
    // microseconds are kept whole. Local times are written without a zone. A stays ahead of B
    // although it was replaced last.
    EXPECT_EQ(
        written().toStdString(),
        R"({"files":{"A.cup":{"id":"","name":"A.cup","remote_updated_at":"2021-06-01T08:00:00.500Z",)"
        R"("local_updated_at":"2021-06-01T09:00:00.000"},"B.cup":{"id":"","name":"B.cup",)"
        R"("remote_updated_at":"2021-05-02T10:00:00.123456Z","local_updated_at":"2021-05-02T12:00:00.000250"}}})");

    // Reading back what was written gives the same JSON, so the format round-trips.
    const SyncHistory read = SyncHistory::fromFile(onVolume(QStringLiteral("sync.json")));
    EXPECT_EQ(read.toJson(), history.toJson());
}

// What does not read whole is kept aside when the next record replaces it.
TEST_F(SyncHistoryTest, DamagedRecordsGiveWhatReadsUpToTheDamageAndAreKeptAside) {
    testing_support::LogCapture log;
    const QByteArray entry =
        R"({"id":"x","remote_updated_at":"2021-05-01T10:00:00Z","local_updated_at":"2021-05-01T12:00:00"})";
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList kept;
        bool damaged = true;
    };
    // Reading stops at a value that is not an object: "B.cup":5 also loses C.cup after it. An
    // entry lacking local_updated_at is dropped alone, and B.cup after it is still read. Both
    // cases still mark the record damaged. The cap case is "{}" plus 4 << 20 = 4,194,304 spaces,
    // just past 4 MiB.
    const Case cases[] = {
        {"whole", "{\"files\":{\"A.cup\":" + entry + "}}", {"A.cup"}, false},
        {"not JSON", "{\"files\":", {}},
        {"not an object", "[1]", {}},
        {"malformed UTF-8", "{\"files\":{\"\xff.cup\":" + entry + "}}", {}},
        {"no files", "{\"other\":{}}", {}},
        {"past its cap", "{}" + QByteArray(4 << 20, ' '), {}},
        {"second entry not an object",
         "{\"files\":{\"A.cup\":" + entry + ",\"B.cup\":5,\"C.cup\":" + entry + "}}",
         {"A.cup"}},
        {"entry without its copy time dropped",
         "{\"files\":{\"A.cup\":{\"remote_updated_at\":\"2021-05-01T10:00:00Z\"},\"B.cup\":" + entry + "}}",
         {"B.cup"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Clears the aside file left by an earlier case, so its existence below reflects this case
        // only.
        QFile::remove(onVolume(QStringLiteral("sync.json.damaged")));
        ASSERT_TRUE(putFile(onVolume(QStringLiteral("sync.json")), test.bytes));
        SyncHistory history = SyncHistory::fromFile(onVolume(QStringLiteral("sync.json")));
        QStringList names;
        for (const auto& [name, file] : history.files)
            names.append(name);
        EXPECT_EQ(names, test.kept);
        EXPECT_EQ(history.damaged, test.damaged);

        // Adding an entry and writing is what moves the damaged bytes aside.
        history.setAsDownloaded(QStringLiteral("D.cup"), utc("2021-05-01T10:00:00Z"), DateTime::now());
        ASSERT_TRUE(testing_support::await(history.toFile(volume.path(), QStringLiteral("sync.json"))));
        // The rewritten record must read whole again, whatever the old one held.
        EXPECT_FALSE(SyncHistory::fromFile(onVolume(QStringLiteral("sync.json"))).damaged);
        EXPECT_EQ(QFile::exists(onVolume(QStringLiteral("sync.json.damaged"))), test.damaged);
        if (test.damaged) {
            // Whole, and not printed: one case fills its cap.
            EXPECT_TRUE(testing_support::contentOf(onVolume(QStringLiteral("sync.json.damaged"))) == test.bytes);
            // The logged path is the canonical one, which can differ from volume.path() when the
            // temporary folder sits behind a link.
            EXPECT_TRUE(log.contains(QStringLiteral("🔄 %1 was damaged: kept as sync.json.damaged")
                                         .arg(QDir(volume.path()).canonicalPath() + QStringLiteral("/sync.json"))));
        }
    }
    // A missing file reads as an empty history.
    EXPECT_TRUE(SyncHistory::fromFile(onVolume(QStringLiteral("missing.json"))).files.empty());
}

TEST_F(SyncHistoryTest, ARecordPastItsCapIsNotWritten) {
    testing_support::LogCapture log;
    // A small existing record is the baseline that a refused write must leave untouched.
    ASSERT_TRUE(putFile(onVolume(QStringLiteral("sync.json")), "{\"files\":{}}"));
    SyncHistory history;
    // 40,000 entries of over a hundred bytes each serialise to several MiB, past the 4 MiB cap.
    for (int i = 0; i < 40000; ++i)
        history.setAsDownloaded(QStringLiteral("%1.cup").arg(i), utc("2021-05-01T10:00:00Z"), DateTime::now());
    // toFile reports the refusal by resolving to false, not by throwing.
    EXPECT_FALSE(testing_support::await(history.toFile(volume.path(), QStringLiteral("sync.json"))));
    EXPECT_EQ(testing_support::contentOf(onVolume(QStringLiteral("sync.json"))), "{\"files\":{}}");
    // Exactly one line is logged: the refusal, with the would-be size between its fixed start and
    // end.
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("🔄 Refused sync.json on the volume ")));
    EXPECT_TRUE(log.lines[0].endsWith(QStringLiteral(" bytes would pass its cap of 4 MiB")))
        << log.lines[0].toStdString();
}

TEST_F(SyncHistoryTest, CollectionIsUpToDateUntilItChangesAfterTheCopy) {
    SyncHistory history;
    history.setAsDownloaded(QStringLiteral("A.cup"), utc("2021-05-01T10:00:00Z"), DateTime::now());
    // isUpToDate needs the file to exist at the given path as well as a record under its name.
    ASSERT_TRUE(putFile(onVolume(QStringLiteral("A.cup")), "name,code\r\n"));
    struct Case {
        const char* name;
        std::optional<DateTime> updatedAt;
        QString file;
        bool upToDate;
    };
    // A collection is up to date when its update time is at or before the recorded remote time,
    // compared as instants. Any of these makes it stale: a later time, even by one microsecond; no
    // update time; a missing file; or a name absent from the record.
    const Case cases[] = {
        {"same time", utc("2021-05-01T10:00:00Z"), onVolume(QStringLiteral("A.cup")), true},
        {"same instant, local form", DateTime::local(2021, 5, 1, 12), onVolume(QStringLiteral("A.cup")), true},
        {"earlier", utc("2021-05-01T09:59:00Z"), onVolume(QStringLiteral("A.cup")), true},
        {"a microsecond later", utc("2021-05-01T10:00:00.000001Z"), onVolume(QStringLiteral("A.cup")), false},
        {"no update time", std::nullopt, onVolume(QStringLiteral("A.cup")), false},
        {"file gone", utc("2021-05-01T10:00:00Z"), onVolume(QStringLiteral("gone/A.cup")), false},
        {"not recorded", utc("2021-05-01T10:00:00Z"), onVolume(QStringLiteral("B.cup")), false},
    };
    // B.cup exists on disk but is not in the history, so the "not recorded" case fails on the
    // record alone.
    ASSERT_TRUE(putFile(onVolume(QStringLiteral("B.cup")), "name,code\r\n"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Only the fourth argument, the collection's update time, differs between cases.
        const Collection collection{QStringLiteral("c1"), QStringLiteral("ignored"), utc("2021-01-01T00:00:00Z"),
                                    test.updatedAt};
        EXPECT_EQ(history.isUpToDate(collection, test.file), test.upToDate);
    }
}

}  // namespace
