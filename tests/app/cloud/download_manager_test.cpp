/*
 * Tests the resumable downloader against a simulated download server that logs every request and
 * can inject faults. The manager sends a HEAD to learn the length, then compares probe pieces of
 * any local file with ranged GETs. Depending on the result, it declares the file complete, resumes
 * one piece before the local data ends, or fetches from the start. The tests check the Range
 * headers sent, the log lines written and the bytes left on disk. They also check that the file is
 * released when a cancel arrives before, during the probe, while the body is awaited, or
 * mid-transfer.
 */
#include "cloud/download_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/held_flushes.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/pump.h"
#include "support/simulated_servers.h"
#include "toolkit/error_zone.h"
#include "utils/held_files.h"
#include "utils/network.h"
#include "utils/system_error.h"

using quenmar::DownloadManager;
using testing_support::await;
using testing_support::LogCapture;

namespace {

// Deterministic bytes whose value depends on their position, so bytes written at a wrong offset
// differ from the remote file.
QByteArray patternBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 251) % 256);
    return bytes;
}

// HTTP Range value with an inclusive last byte. For example, rangeOf(0, 99) asks for 100 bytes.
std::string rangeOf(qint64 first, qint64 last) { return "bytes=" + std::to_string(first) + "-" + std::to_string(last); }

class DownloadManagerTest : public ::testing::Test {
protected:
    // The size of probe and resume pieces, taken from the manager's own default chunk size.
    static constexpr qint64 piece = DownloadManager::defaultChunkSize;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The remote file is ten pieces plus 500 bytes, so its midpoint and its last piece do not
        // fall on piece boundaries.
        serve(path, patternBytes(10 * piece + 500));
    }

    void serve(const std::string& at, const QByteArray& bytes) {
        // Only the main path updates remote, and the expected values are derived from it.
        if (at == path)
            remote = bytes;
        servers.state().updateContent([&](quenmar::sim::MakerContent& content) {
            content.downloads[at] = {std::size_t(bytes.size()), 0, bytes.toStdString()};
        });
    }
    QUrl url(const std::string& at) const { return QUrl(servers.config().downloadUrl + QString::fromStdString(at)); }
    // Faults apply to the main path on the download server until they are cleared.
    void setFault(const quenmar::sim::Fault& fault) { servers.state().faults().set("download", path, fault); }
    // The Range headers of the GETs of the file so far, in order.
    std::vector<std::string> ranges() {
        std::vector<std::string> result;
        for (const auto& request : servers.state().log().of("download", path))
            if (request.method == "GET")
                result.push_back(request.header("Range"));
        return result;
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
        return std::make_unique<DownloadManager>(url(path), dir.path(), localPath());
    }
    // Range for a transfer from offset to the end, with the file size itself as the last value.
    // For a 100-byte file, offset 0 gives bytes=0-100.
    std::string contentRange(qint64 offset) const { return rangeOf(offset, remote.size()); }

    const std::string path = "/maps/alps.map";
    QTemporaryDir dir;
    testing_support::SimulatedServers servers;
    QByteArray remote;
    LogCapture log;
};

TEST_F(DownloadManagerTest, CompleteFileIsVerifiedWithOneHeadAndThreePieces) {
    // A local copy identical to the remote file.
    writeLocal(remote);
    auto download = manager();
    EXPECT_TRUE(await(download->download()));
    const qint64 total = remote.size();
    // Verification probes three pieces: the first, one starting at the midpoint, and the last. The
    // middle probe starts at total/2.
    const std::vector<std::string> expected = {rangeOf(0, piece - 1), rangeOf(total / 2, total / 2 + piece - 1),
                                               rangeOf(total - piece, total - 1)};
    EXPECT_EQ(ranges(), expected);
    // The first logged request is the HEAD that supplies the length.
    EXPECT_EQ(servers.state().log().of("download", path).front().method, "HEAD");
    const auto found = log.indexOf(QStringLiteral("🔄 Found existing alps.map"));
    ASSERT_GE(found, 0);
    // The verified line must come after the found line.
    EXPECT_GT(log.indexOf(QStringLiteral("🔄 File alps.map verified")), found);
    EXPECT_EQ(download->total(), total);
}

TEST_F(DownloadManagerTest, DifferentMiddleByteRefetchesFromTheStart) {
    QByteArray local = remote;
    // Flips bits in one byte 10 bytes into the middle probe piece, so only that probe differs.
    local[remote.size() / 2 + 10] = char(local[remote.size() / 2 + 10] ^ 0x5a);
    writeLocal(local);
    auto download = manager();
    EXPECT_FALSE(await(download->isComplete()));
    const qint64 middle = remote.size() / 2;
    // The log names the failing segment by its inclusive first and last byte.
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Segment %1-%2 does not match").arg(middle).arg(middle + piece - 1)));

    EXPECT_TRUE(await(download->download()));
    // A mismatch is not resumed; the transfer asks for the file from byte 0.
    EXPECT_EQ(ranges().back(), contentRange(0));
    EXPECT_EQ(readLocal(), remote);
}

TEST_F(DownloadManagerTest, PartialFileResumesOnePieceBeforeItsEnd) {
    // The local file is 3 pieces and 100 bytes long, shorter than the remote.
    const qint64 have = 3 * piece + 100;
    writeLocal(remote.left(have));
    auto download = manager();
    std::vector<std::pair<qint64, qint64>> progress;
    EXPECT_TRUE(await(download->download([&](qint64 offset, qint64 total) { progress.emplace_back(offset, total); })));

    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Expected %1, have %2 length").arg(remote.size()).arg(have)));
    // The probe starting at have finds 0 local bytes to set against a full fetched piece, so it
    // fails.
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Read byte count (0) do not match fetched byte count (%1)").arg(piece)));
    // The probe at the end fails, the one a piece back matches and is fetched again.
    const std::vector<std::string> expected = {rangeOf(have, have + piece - 1), rangeOf(have - piece, have - 1),
                                               contentRange(have - piece)};
    EXPECT_EQ(ranges(), expected);
    EXPECT_EQ(readLocal(), remote);
    ASSERT_FALSE(progress.empty());
    // Progress offsets count from the start of the file, not from where the resume began.
    EXPECT_GT(progress.front().first, have - piece);  // absolute positions
    // The last callback reports an offset equal to the total.
    EXPECT_EQ(progress.back(), std::make_pair(qint64(remote.size()), qint64(remote.size())));
}

TEST_F(DownloadManagerTest, MissingFileIsFetchedWhole) {
    auto download = manager();
    EXPECT_FALSE(await(download->isComplete()));
    // Without a local file, no Found existing line is written, and the transfer is a single
    // request from 0.
    EXPECT_EQ(log.indexOf(QStringLiteral("🔄 Found existing")), -1);
    EXPECT_TRUE(await(download->download()));
    EXPECT_EQ(ranges(), std::vector<std::string>{contentRange(0)});
    EXPECT_EQ(readLocal(), remote);
}

TEST_F(DownloadManagerTest, LongerLocalFileStartsAgainAndLosesItsTail) {
    // The local copy runs 3 pieces past the remote end. The download starts over, and the file
    // ends at the remote size.
    writeLocal(remote + patternBytes(3 * piece));
    auto download = manager();
    EXPECT_TRUE(await(download->download()));
    EXPECT_EQ(ranges(), std::vector<std::string>{contentRange(0)});
    EXPECT_EQ(readLocal(), remote);
}

TEST_F(DownloadManagerTest, FileShorterThanOnePieceIsComparedWhole) {
    // A 300-byte file is smaller than one piece. The single probe asks for a full piece, and the
    // short answer is compared whole.
    serve(path, patternBytes(300));
    writeLocal(patternBytes(300));
    EXPECT_TRUE(await(manager()->isComplete()));
    EXPECT_EQ(ranges(), std::vector<std::string>{rangeOf(0, piece - 1)});
}

TEST_F(DownloadManagerTest, DroppedConnectionLeavesAFileTheNextDownloadResumes) {
    // The connection drops partway through the body. The first download returns false but keeps
    // the prefix it received on disk.
    setFault(quenmar::sim::Fault::dropMidBody());
    auto first = manager();
    EXPECT_FALSE(await(first->download()));
    const qint64 written = readLocal().size();
    EXPECT_GT(written, 0);
    EXPECT_LT(written, remote.size());
    EXPECT_EQ(readLocal(), remote.left(written));
    // Qt reports some closes as an error and some as a short, clean end.
    EXPECT_TRUE(log.indexOf(QStringLiteral("🔄 Error downloading alps.map")) >= 0 ||
                log.indexOf(QStringLiteral("🔄 Download of alps.map ended at byte")) >= 0);

    servers.state().faults().clear("download", path);
    auto second = manager();
    EXPECT_TRUE(await(second->download()));
    // The second run resumes one piece before where the first stopped, fetching that piece again.
    EXPECT_EQ(ranges().back(), contentRange(written - piece));
    EXPECT_EQ(readLocal(), remote);
}

TEST_F(DownloadManagerTest, AnswerThatIsNotTheRequestedRangeIsNotWritten) {
    const QByteArray partial = remote.left(4 * piece);
    // Neither a server that answers 200 to a ranged request nor a HEAD without a length may change
    // the 4-piece local file.
    const struct {
        quenmar::sim::Fault fault;
        QString line;
    } cases[] = {
        {quenmar::sim::Fault::ignoreRange(), QStringLiteral("🔄 Server did not send alps.map from byte 0 (status 200)")},
        // Without a length from HEAD there is nothing to verify against.
        {quenmar::sim::Fault::noContentLength(), QStringLiteral("🔄 Unknown length of alps.map, not downloading")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        writeLocal(partial);
        setFault(c.fault);
        EXPECT_FALSE(await(manager()->download()));
        EXPECT_EQ(readLocal(), partial);
        EXPECT_TRUE(log.contains(c.line));
    }
}

// The file is complete at the length HEAD gave, and only once the device holds it:
// an answer that runs past that length stops there, and a flush that fails is no
// complete file.
TEST_F(DownloadManagerTest, AFileIsCompleteOnlyAtItsLengthAndOnTheDevice) {
    // Loopback server whose ranged answer claims the whole file but streams 100 extra bytes after
    // it.
    testing_support::LoopbackServer longer;
    const std::string served = remote.toStdString();
    longer.get(path, [&](const testing_support::LoopbackServer::Request& request, httplib::Response& response) {
        if (request.headers.count("Range") == 0)
            return response.set_content(served, "application/octet-stream");
        // The range and its length as asked for, and 100 bytes more of content.
        response.status = 206;
        response.set_header("Content-Range",
                            "bytes 0-" + std::to_string(served.size() - 1) + "/" + std::to_string(served.size()));
        response.set_chunked_content_provider("application/octet-stream",
                                              [&](std::size_t offset, httplib::DataSink& sink) {
                                                  // The provider is called with the running offset. At
                                                  // 0 it writes the whole file, at the file's size it
                                                  // writes 100 more bytes, and after that it ends.
                                                  if (offset == 0)
                                                      return sink.write(served.data(), served.size());
                                                  if (offset == served.size())
                                                      return sink.write(served.data(), 100);
                                                  sink.done();
                                                  return true;
                                              });
    });
    longer.start();
    DownloadManager pastItsLength(QUrl(longer.url(path)), dir.path(), localPath());
    EXPECT_FALSE(await(pastItsLength.download()));
    // Writing stops at the length from HEAD, so the file never grows past the remote size.
    EXPECT_LE(readLocal().size(), remote.size());
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Download of alps.map went past its %1 bytes").arg(remote.size())));

    QFile::remove(localPath());
    testing_support::HeldFlushes flushes(QStringLiteral("alps.map"));
    // The flush of alps.map fails with EIO. The download must then return false and log the
    // system's text for that error.
    flushes.failWith(EIO);
    EXPECT_FALSE(await(manager()->download()));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Cannot flush alps.map (%1)").arg(quenmar::systemErrorText(EIO))));
    EXPECT_EQ(flushes.onLoop(), 0);
}

TEST_F(DownloadManagerTest, APieceThatNeverArrivesFailsTheCheckWithinTheStallTime) {
    writeLocal(remote);
    // Documents stall after 300 ms, while the file and upload limits stay built-in. The probe
    // fails under this limit, long before the 30-second delay of the slowed body.
    quenmar::setDefaultTransferLimits({.document = {std::chrono::milliseconds(300), std::nullopt, std::nullopt},
                                       .file = quenmar::builtInTransferLimits().file,
                                       .upload = quenmar::builtInTransferLimits().upload});
    setFault(quenmar::sim::Fault::slowBody(std::chrono::seconds(30), 1));
    EXPECT_THROW(await(manager()->isComplete()), quenmar::TransferError);
    // Restores the process-wide limits for later tests. A failed EXPECT above does not skip this
    // line, because EXPECT does not return from the test.
    quenmar::setDefaultTransferLimits(quenmar::builtInTransferLimits());
}

TEST_F(DownloadManagerTest, NoServerFailsTheCheckAndLeavesTheFile) {
    writeLocal(remote.left(100));
    // Nothing listens on port 1 of the loopback address. The failure escapes as an exception, and
    // the 100-byte file is left as it was.
    DownloadManager download(QUrl(QStringLiteral("http://127.0.0.1:1/maps/alps.map")), dir.path(), localPath());
    EXPECT_THROW(await(download.download()), std::exception);
    EXPECT_EQ(readLocal(), remote.left(100));
}

TEST_F(DownloadManagerTest, CancelBeforeDownloadIsForgotten) {
    auto download = manager();
    // A cancel before any download does not carry over, and the next download runs to completion.
    await(download->cancel());
    EXPECT_TRUE(await(download->download()));
    EXPECT_EQ(readLocal(), remote);
}

TEST_F(DownloadManagerTest, CancelDuringTheSearchStopsItWithoutTransfer) {
    writeLocal(remote.left(5 * piece + 7));
    auto download = manager();
    QStringList heldWhileOpen;
    // When the first probe logs its byte count, the callback records which files are held open and
    // starts a cancel without waiting for it.
    log.onLine = [&](const QString& line) {
        if (line.startsWith(QStringLiteral("🔄 Read byte count"))) {
            heldWhileOpen = quenmar::heldFiles(dir.path());
            toolkit::spawn(download->cancel());
        }
    };
    EXPECT_FALSE(await(download->download()));
    // Cancelled after the first probe: no further probe and no transfer.
    EXPECT_EQ(ranges().size(), 1u);  // the first probe only
    // An eject waits while the file is open, and no longer.
    EXPECT_EQ(heldWhileOpen, QStringList{localPath()});
    EXPECT_TRUE(quenmar::heldFiles(dir.path()).isEmpty());
}

TEST_F(DownloadManagerTest, CancelWhileWaitingForTheAnswerWritesNothing) {
    // The body's first piece comes long after the head.
    setFault(quenmar::sim::Fault::slowBody(std::chrono::seconds(2)));
    auto download = manager();
    bool finished = false;
    bool result = true;
    auto run = [&]() -> QCoro::Task<> {
        result = co_await download->download();
        finished = true;
    };
    auto running = run();
    // Waits until the first GET is logged, so the cancel lands while the body is still delayed.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !ranges().empty(); }));
    await(download->cancel());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return finished; }));
    EXPECT_FALSE(result);
    // Nothing was written. readLocal returns an empty array for a missing file as well as an empty
    // one.
    EXPECT_TRUE(readLocal().isEmpty());
}

TEST_F(DownloadManagerTest, CancelDuringTheTransferKeepsWhatWasWritten) {
    // An 8 MiB file, large enough that the first progress callback comes before the transfer ends.
    serve(path, patternBytes(8 << 20));
    auto download = manager();
    qint64 cancelledAt = -1;
    QStringList heldWhileOpen;
    const bool result = await(download->download([&](qint64 offset, qint64) {
        // Only the first progress call cancels; later calls see cancelledAt already set.
        if (cancelledAt < 0) {
            cancelledAt = offset;
            heldWhileOpen = quenmar::heldFiles(dir.path());
            toolkit::spawn(download->cancel());
        }
    }));
    EXPECT_FALSE(result);
    EXPECT_EQ(heldWhileOpen, QStringList{localPath()});
    EXPECT_TRUE(quenmar::heldFiles(dir.path()).isEmpty());
    const QByteArray local = readLocal();
    // The kept file holds at least what was reported, stops short of the end, and is a prefix of
    // the remote file.
    EXPECT_GE(local.size(), cancelledAt);
    EXPECT_LT(local.size(), remote.size());
    EXPECT_EQ(local, remote.left(local.size()));
}

}  // namespace
