/*
 * Checks that BufferedCopier writes a byte array to a VolumeFileWriter target in chunks spread
 * over event-loop turns. It reports each chunk's start offset and ends with exactly one of done,
 * cancel or error. Each test starts with the target already holding "old installer", so reading
 * the file back tells a cancelled, failed or still-flushing copy from a finished one. The Copy
 * helper records callbacks as strings, and most tests pump the loop until its ended() is true.
 * entries() then shows whether anything besides the target was left in the folder.
 */
#include "updater/buffered_copier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/held_flushes.h"
#include "support/pump.h"
#include "toolkit/completer.h"
#include "toolkit/every_turn.h"
#include "utils/volume_writer.h"

using quenmar::BufferedCopier;
using quenmar::VolumeFileWriter;
using testing_support::pumpUntil;

namespace {

// What one copy reported, in order: "progress <offset>", "done", "cancel" or "error".
struct Copy {
    // Every callback appends here, and a test may append its own entries too, as the posted tasks
    // below do.
    QStringList events;
    // Optional extra hook run after a progress entry is recorded, so a test can act at a chosen
    // offset, such as cancelling or replacing the target.
    std::function<void(qint64)> alsoOnProgress;

    // The lambdas capture this, so the Copy must outlive the copy it is passed to; each test keeps
    // it in the fixture or beside its copier in the loop body.
    BufferedCopier::Callbacks callbacks() {
        return {
            .onCancel = [this] { events.append(QStringLiteral("cancel")); },
            .onDone = [this] { events.append(QStringLiteral("done")); },
            .onError = [this](const QString&) { events.append(QStringLiteral("error")); },
            .onProgress =
                [this](qint64 offset) {
                    events.append(QStringLiteral("progress %1").arg(offset));
                    if (alsoOnProgress)
                        alsoOnProgress(offset);
                },
        };
    }
    // False while nothing is recorded or while the last entry is a progress report; any of done,
    // cancel or error makes it true.
    bool ended() const { return !events.isEmpty() && !events.last().startsWith(QStringLiteral("progress")); }
};

// Fills with i % 253, a pattern whose period does not divide the 2048-byte spacing of chunk
// starts, so a chunk written at the wrong offset or written twice reads back differently.
QByteArray bytes(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(i % 253);
    return data;
}

class BufferedCopierTest : public ::testing::Test {
protected:
    // The target exists before any copy, so tests can check it still holds these bytes after a
    // cancel or before the final flush.
    BufferedCopierTest() {
        QFile old(dir.filePath(kName));
        old.open(QIODevice::WriteOnly);
        old.write("old installer");
    }
    std::shared_ptr<VolumeFileWriter> openTarget() {
        std::shared_ptr<VolumeFileWriter> file = VolumeFileWriter::open(dir.path(), kName);
        // A null writer fails the test here but is still returned, leaving the calling test to
        // report its own failures.
        EXPECT_TRUE(file);
        return file;
    }
    QByteArray written() const {
        QFile file(dir.filePath(kName));
        // An unreadable target, such as a folder put in its place, reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Only the target: no temporary file is left behind.
    QStringList entries() const {
        // Hidden entries are included, so a hidden temporary beside the target would show up.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    const QString kName = QStringLiteral("UpdateTavri.exe");
    QTemporaryDir dir;
    BufferedCopier copier;
    Copy copy;
};

TEST_F(BufferedCopierTest, WritesInChunksReportingEachStart) {
    const struct {
        qsizetype size;
        QStringList events;
    } cases[] = {
        {5000, {"progress 0", "progress 2048", "progress 4096", "done"}},
        {4096, {"progress 0", "progress 2048", "done"}},
        {0, {"progress 0", "done"}},
    };
    // Per case: 5000 bytes start chunks at 0, 2048 and 4096; 4096 bytes stop after 2048 with no
    // empty third chunk; 0 bytes still report offset 0 once before done.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Copy each;
        // A fresh copier and Copy for each case, so events from one case cannot leak into the
        // next.
        BufferedCopier one;
        one.write(openTarget(), bytes(c.size), 0, each.callbacks());
        EXPECT_TRUE(each.events.isEmpty());  // the copy runs on later turns of the loop
        ASSERT_TRUE(pumpUntil([&] { return each.ended(); }));
        EXPECT_EQ(each.events, c.events);
        EXPECT_EQ(written(), bytes(c.size));
        EXPECT_EQ(entries(), QStringList{kName});
    }
}

// The loop handles what else it has to do between two chunks.
TEST_F(BufferedCopierTest, EachChunkHasATurnOfTheLoopToItself) {
    // offset is captured by value because the posted task runs after this callback has returned.
    copy.alsoOnProgress = [&](qint64 offset) {
        toolkit::postToLoop([&, offset] { copy.events.append(QStringLiteral("posted %1").arg(offset)); });
    };
    copier.write(openTarget(), bytes(5000), 0, copy.callbacks());
    ASSERT_TRUE(pumpUntil([&] { return copy.events.contains(QStringLiteral("done")); }));
    // Each posted entry lands before the next progress report, so the next chunk was not written
    // in the same turn as the previous report.
    EXPECT_EQ(copy.events, QStringList({"progress 0", "posted 0", "progress 2048", "posted 2048", "progress 4096",
                                        "posted 4096", "done"}));
}

// Megabytes go to the device while the copy runs; the file is whole all the same.
TEST_F(BufferedCopierTest, ALargeCopyIsWholeAfterItsWriteBehind) {
    // 3 MiB plus 100 bytes: with chunks 2048 apart that is 3145728 / 2048 = 1536 full chunks plus
    // one of 100 bytes, so 1537 reports, matching size / chunkSize + 1.
    const QByteArray data = bytes((qsizetype(3) << 20) + 100);
    qint64 reports = 0;
    copy.alsoOnProgress = [&](qint64) { ++reports; };
    copier.write(openTarget(), data, 0, copy.callbacks());
    ASSERT_TRUE(pumpUntil([&] { return copy.ended(); }));
    EXPECT_EQ(copy.events.last(), "done");
    EXPECT_EQ(reports, data.size() / BufferedCopier::chunkSize + 1);
    EXPECT_TRUE(written() == data);
    EXPECT_EQ(entries(), QStringList{kName});
}

// However long the device takes to flush the finished file, the loop goes on
// meanwhile; the copy is done once the flush is.
TEST_F(BufferedCopierTest, TheFinalFlushLeavesTheLoopFree) {
    testing_support::HeldFlushes flushes;
    copier.write(openTarget(), bytes(5000), 0, copy.callbacks());
    // Pumps until a flush is held waiting, which happens only after every chunk has been handed to
    // the writer.
    ASSERT_TRUE(pumpUntil([&] { return !flushes.waiting().isEmpty(); }));
    int turns = 0;
    // Counts loop turns; turns reaches 10 only if the loop keeps turning while the flush is held.
    toolkit::everyTurn([&] { return ++turns < 10; });
    ASSERT_TRUE(pumpUntil([&] { return turns == 10; }));
    EXPECT_FALSE(copy.ended());
    // Until the flush completes the target still holds the old bytes, so the new file takes its
    // place only afterwards.
    EXPECT_EQ(written(), "old installer");
    flushes.release();
    ASSERT_TRUE(pumpUntil([&] { return copy.ended(); }));
    EXPECT_EQ(copy.events.last(), "done");
    EXPECT_EQ(written(), bytes(5000));
    EXPECT_EQ(entries(), QStringList{kName});
    // onLoop() must count none of the flushes, in line with the flush leaving the loop free.
    EXPECT_EQ(flushes.onLoop(), 0);
}

TEST_F(BufferedCopierTest, CancelStopsAfterTheChunkBeingWrittenAndKeepsTheOldFile) {
    // Cancelling inside the first progress report, while the chunk at offset 0 is being handled,
    // so no report for 2048 follows.
    copy.alsoOnProgress = [&](qint64) { copier.cancel(); };
    copier.write(openTarget(), bytes(5000), 0, copy.callbacks());
    ASSERT_TRUE(pumpUntil([&] { return copy.ended(); }));
    EXPECT_EQ(copy.events, QStringList({"progress 0", "cancel"}));
    EXPECT_EQ(written(), "old installer");
    // Pumped rather than checked at once, since the temporary file may only be gone on a later
    // turn than the cancel event.
    ASSERT_TRUE(pumpUntil([&] { return entries() == QStringList{kName}; }));
}

TEST_F(BufferedCopierTest, CancelDuringTheLastChunkStillEndsCancelled) {
    copy.alsoOnProgress = [&](qint64 offset) {
        // 4096 is the start of the last chunk of 5000 bytes, so all the data has been handed over
        // and yet the copy must still end cancelled.
        if (offset == 4096)
            copier.cancel();
    };
    copier.write(openTarget(), bytes(5000), 0, copy.callbacks());
    ASSERT_TRUE(pumpUntil([&] { return copy.ended(); }));
    EXPECT_EQ(copy.events.last(), "cancel");
    EXPECT_EQ(written(), "old installer");
}

TEST_F(BufferedCopierTest, AFileThatCannotTakeItsPlaceEndsWithOneError) {
    copy.alsoOnProgress = [&](qint64 offset) {
        // A folder in the target's place: the finished file cannot be renamed over it.
        if (offset == 4096) {
            // The old file is removed first, since mkdir would fail with a file already at that
            // name.
            QFile::remove(dir.filePath(kName));
            QDir(dir.path()).mkdir(kName);
        }
    };
    copier.write(openTarget(), bytes(5000), 0, copy.callbacks());
    ASSERT_TRUE(pumpUntil([&] { return copy.ended(); }));
    EXPECT_EQ(copy.events.last(), "error");
    // Exactly one error, not one for each step left after the failure.
    EXPECT_EQ(copy.events.count(QStringLiteral("error")), 1);
    // The folder is the only entry left, so the temporary copy was removed after the failed
    // rename.
    ASSERT_TRUE(pumpUntil([&] { return entries() == QStringList{kName}; }));
}

}  // namespace
