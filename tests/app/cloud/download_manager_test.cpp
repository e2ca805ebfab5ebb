#include "cloud/download_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/file_server.h"
#include "support/log_capture.h"
#include "support/pump.h"
#include "toolkit/error_zone.h"

using testing_support::FileServer;
using testing_support::LogCapture;
using testing_support::await;
using quenmar::DownloadManager;

namespace {

QByteArray patternBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 251) % 256);
    return bytes;
}

std::string rangeOf(qint64 first, qint64 last) {
    return "bytes=" + std::to_string(first) + "-" + std::to_string(last);
}

class DownloadManagerTest : public ::testing::Test {
protected:
    static constexpr qint64 piece = DownloadManager::defaultChunkSize;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        remote = patternBytes(10 * piece + 500);
        server.serve("/maps/alps.map", remote);
    }

    QString localPath() const { return dir.filePath(QStringLiteral("alps.map")); }
    void writeLocal(const QByteArray& bytes) const {
        QFile file(localPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readLocal() const {
        QFile file(localPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::unique_ptr<DownloadManager> manager() const {
        return std::make_unique<DownloadManager>(server.url("/maps/alps.map"), localPath());
    }
    std::string contentRange(qint64 offset) const { return rangeOf(offset, remote.size()); }

    QTemporaryDir dir;
    FileServer server;
    QByteArray remote;
    LogCapture log;
};

TEST_F(DownloadManagerTest, CompleteFileIsVerifiedWithOneHeadAndThreePieces) {
    writeLocal(remote);
    auto download = manager();
    EXPECT_TRUE(await(download->download()));
    const qint64 total = remote.size();
    const std::vector<std::string> expected = {rangeOf(0, piece - 1), rangeOf(total / 2, total / 2 + piece - 1),
                                               rangeOf(total - piece, total - 1)};
    EXPECT_EQ(server.ranges(), expected);
    EXPECT_EQ(server.requests().front().method, "HEAD");
    const auto found = log.indexOf(QStringLiteral("🔄 Found existing alps.map"));
    ASSERT_GE(found, 0);
    EXPECT_GT(log.indexOf(QStringLiteral("🔄 File alps.map verified")), found);
    EXPECT_EQ(download->total(), total);
}

TEST_F(DownloadManagerTest, DifferentMiddleByteRefetchesFromTheStart) {
    QByteArray local = remote;
    local[remote.size() / 2 + 10] = char(local[remote.size() / 2 + 10] ^ 0x5a);
    writeLocal(local);
    auto download = manager();
    EXPECT_FALSE(await(download->isComplete()));
    const qint64 middle = remote.size() / 2;
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Segment %1-%2 does not match").arg(middle).arg(middle + piece - 1)));

    EXPECT_TRUE(await(download->download()));
    EXPECT_EQ(server.ranges().back(), contentRange(0));
    EXPECT_EQ(readLocal(), remote);
}

TEST_F(DownloadManagerTest, PartialFileResumesOnePieceBeforeItsEnd) {
    const qint64 have = 3 * piece + 100;
    writeLocal(remote.left(have));
    auto download = manager();
    std::vector<std::pair<qint64, qint64>> progress;
    EXPECT_TRUE(await(download->download([&](qint64 offset, qint64 total) { progress.emplace_back(offset, total); })));

    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Expected %1, have %2 length").arg(remote.size()).arg(have)));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Read byte count (0) do not match fetched byte count (%1)").arg(piece)));
    // The probe at the end fails, the one a piece back matches and is fetched again.
    const std::vector<std::string> expected = {rangeOf(have, have + piece - 1),
                                               rangeOf(have - piece, have - 1), contentRange(have - piece)};
    EXPECT_EQ(server.ranges(), expected);
    EXPECT_EQ(readLocal(), remote);
    ASSERT_FALSE(progress.empty());
    EXPECT_GT(progress.front().first, have - piece);  // absolute positions
    EXPECT_EQ(progress.back(), std::make_pair(qint64(remote.size()), qint64(remote.size())));
}

TEST_F(DownloadManagerTest, MissingFileIsFetchedWhole) {
    auto download = manager();
    EXPECT_FALSE(await(download->isComplete()));
    EXPECT_EQ(log.indexOf(QStringLiteral("🔄 Found existing")), -1);
    EXPECT_TRUE(await(download->download()));
    EXPECT_EQ(server.ranges(), std::vector<std::string>{contentRange(0)});
    EXPECT_EQ(readLocal(), remote);
}

TEST_F(DownloadManagerTest, LongerLocalFileStartsAgainAndLosesItsTail) {
    writeLocal(remote + patternBytes(3 * piece));
    auto download = manager();
    EXPECT_TRUE(await(download->download()));
    EXPECT_EQ(server.ranges(), std::vector<std::string>{contentRange(0)});
    EXPECT_EQ(readLocal(), remote);
}

TEST_F(DownloadManagerTest, FileShorterThanOnePieceIsComparedWhole) {
    server.serve("/maps/tiny.map", patternBytes(300));
    writeLocal(patternBytes(300));
    DownloadManager download(server.url("/maps/tiny.map"), localPath());
    EXPECT_TRUE(await(download.isComplete()));
    EXPECT_EQ(server.ranges(), std::vector<std::string>{rangeOf(0, piece - 1)});
}

TEST_F(DownloadManagerTest, DroppedConnectionLeavesAFileTheNextDownloadResumes) {
    server.setFault("/maps/alps.map", FileServer::Fault::dropMidBody);
    auto first = manager();
    EXPECT_FALSE(await(first->download()));
    const qint64 written = readLocal().size();
    EXPECT_GT(written, 0);
    EXPECT_LT(written, remote.size());
    EXPECT_EQ(readLocal(), remote.left(written));
    // Qt reports some closes as an error and some as a short, clean end.
    EXPECT_TRUE(log.indexOf(QStringLiteral("🔄 Error downloading alps.map")) >= 0 ||
                log.indexOf(QStringLiteral("🔄 Download of alps.map ended at byte")) >= 0);

    server.setFault("/maps/alps.map", FileServer::Fault::none);
    auto second = manager();
    EXPECT_TRUE(await(second->download()));
    EXPECT_EQ(server.ranges().back(), contentRange(written - piece));
    EXPECT_EQ(readLocal(), remote);
}

TEST_F(DownloadManagerTest, ServerIgnoringTheRangeWritesNothing) {
    const QByteArray partial = remote.left(4 * piece);
    writeLocal(partial);
    server.setFault("/maps/alps.map", FileServer::Fault::ignoreRange);
    auto download = manager();
    EXPECT_FALSE(await(download->download()));
    EXPECT_EQ(readLocal(), partial);
    // Without a length from HEAD there is nothing to verify against.
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Unknown length of alps.map, not downloading")));
}

TEST_F(DownloadManagerTest, WholeFileAnswerToARangedGetIsNotWritten) {
    // HEAD gives the length, but the transfer's GET is answered 200 with the file.
    const QByteArray partial = remote.left(4 * piece);
    writeLocal(partial);
    auto download = manager();
    log.onLine = [&](const QString& line) {
        if (line.startsWith(QStringLiteral("🔄 Expected ")))
            server.setFault("/maps/alps.map", FileServer::Fault::ignoreRange);
    };
    EXPECT_FALSE(await(download->download()));
    EXPECT_EQ(readLocal(), partial);
    EXPECT_GE(log.indexOf(QStringLiteral("🔄 Server did not send alps.map from byte")), 0);
}

TEST_F(DownloadManagerTest, NoServerFailsTheCheckAndLeavesTheFile) {
    writeLocal(remote.left(100));
    DownloadManager download(QUrl(QStringLiteral("http://127.0.0.1:1/maps/alps.map")), localPath());
    EXPECT_THROW(await(download.download()), std::exception);
    EXPECT_EQ(readLocal(), remote.left(100));
}

TEST_F(DownloadManagerTest, CancelBeforeDownloadIsForgotten) {
    auto download = manager();
    await(download->cancel());
    EXPECT_TRUE(await(download->download()));
    EXPECT_EQ(readLocal(), remote);
}

TEST_F(DownloadManagerTest, CancelDuringTheSearchStopsItWithoutTransfer) {
    writeLocal(remote.left(5 * piece + 7));
    auto download = manager();
    log.onLine = [&](const QString& line) {
        if (line.startsWith(QStringLiteral("🔄 Read byte count")))
            toolkit::spawn(download->cancel());
    };
    EXPECT_FALSE(await(download->download()));
    EXPECT_EQ(server.ranges().size(), 1u);  // the first probe only
}

TEST_F(DownloadManagerTest, CancelWhileWaitingForTheAnswerWritesNothing) {
    server.setFault("/maps/alps.map", FileServer::Fault::holdHeaders);
    auto download = manager();
    bool finished = false;
    bool result = true;
    auto run = [&]() -> QCoro::Task<> {
        result = co_await download->download();
        finished = true;
    };
    auto running = run();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !server.ranges().empty(); }));
    await(download->cancel());
    server.release();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return finished; }));
    EXPECT_FALSE(result);
    EXPECT_FALSE(QFile::exists(localPath()));
}

TEST_F(DownloadManagerTest, CancelDuringTheTransferKeepsWhatWasWritten) {
    remote = patternBytes(8 << 20);
    server.serve("/maps/alps.map", remote);
    auto download = manager();
    qint64 cancelledAt = -1;
    const bool result = await(download->download([&](qint64 offset, qint64) {
        if (cancelledAt < 0) {
            cancelledAt = offset;
            toolkit::spawn(download->cancel());
        }
    }));
    EXPECT_FALSE(result);
    const QByteArray local = readLocal();
    EXPECT_GE(local.size(), cancelledAt);
    EXPECT_LT(local.size(), remote.size());
    EXPECT_EQ(local, remote.left(local.size()));
}

}  // namespace
