#include "updater/buffered_copier.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/pump.h"

using quenmar::BufferedCopier;
using testing_support::pumpUntil;

namespace {

// What one copy reported, in order: "progress <offset>", "done", "cancel" or "error".
struct Copy {
    QStringList events;
    std::function<void(qint64)> alsoOnProgress;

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
    bool ended() const {
        return !events.isEmpty() && !events.last().startsWith(QStringLiteral("progress"));
    }
};

QByteArray bytes(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(i % 253);
    return data;
}

class BufferedCopierTest : public ::testing::Test {
protected:
    std::shared_ptr<QFile> openTarget(QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered) {
        auto file = std::make_shared<QFile>(dir.filePath(QStringLiteral("UpdateTavri.exe")));
        EXPECT_TRUE(file->open(mode));
        return file;
    }
    QByteArray written() const {
        QFile file(dir.filePath(QStringLiteral("UpdateTavri.exe")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Copy each;
        BufferedCopier one;
        auto file = openTarget();
        one.write(file, bytes(c.size), 0, each.callbacks());
        EXPECT_TRUE(each.events.isEmpty());  // the copy runs on later turns of the loop
        ASSERT_TRUE(pumpUntil([&] { return each.ended(); }));
        EXPECT_EQ(each.events, c.events);
        EXPECT_FALSE(file->isOpen());
        EXPECT_EQ(written(), bytes(c.size));
    }
}

TEST_F(BufferedCopierTest, CancelStopsAfterTheChunkBeingWritten) {
    auto file = openTarget();
    copy.alsoOnProgress = [&](qint64) { copier.cancel(); };
    copier.write(file, bytes(5000), 0, copy.callbacks());
    ASSERT_TRUE(pumpUntil([&] { return copy.ended(); }));
    EXPECT_EQ(copy.events, QStringList({"progress 0", "cancel"}));
    EXPECT_FALSE(file->isOpen());
    EXPECT_EQ(written(), bytes(2048));
}

TEST_F(BufferedCopierTest, CancelDuringTheLastChunkStillEndsCancelled) {
    auto file = openTarget();
    copy.alsoOnProgress = [&](qint64 offset) {
        if (offset == 4096)
            copier.cancel();
    };
    copier.write(file, bytes(5000), 0, copy.callbacks());
    ASSERT_TRUE(pumpUntil([&] { return copy.ended(); }));
    EXPECT_EQ(copy.events.last(), "cancel");
    EXPECT_EQ(written(), bytes(5000));
}

TEST_F(BufferedCopierTest, FailingWriteOrFlushEndsWithOneErrorAndClosesTheFile) {
    // /dev/full refuses every write: unbuffered at the first chunk, buffered at the flush.
    for (const auto mode : {QIODevice::WriteOnly | QIODevice::Unbuffered, QIODevice::OpenMode(QIODevice::WriteOnly)}) {
        SCOPED_TRACE(int(mode));
        Copy each;
        BufferedCopier one;
        auto file = std::make_shared<QFile>(QStringLiteral("/dev/full"));
        ASSERT_TRUE(file->open(mode));
        one.write(file, bytes(5000), 0, each.callbacks());
        ASSERT_TRUE(pumpUntil([&] { return each.ended(); }));
        EXPECT_EQ(each.events.last(), "error");
        EXPECT_EQ(each.events.count(QStringLiteral("error")), 1);
        EXPECT_FALSE(file->isOpen());
    }
}

}  // namespace
