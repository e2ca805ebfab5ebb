#include "utils/streamed_reply.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "sim/maker_paths.h"
#include "support/pump.h"
#include "support/simulated_servers.h"
#include "time_scale.h"

namespace {

using namespace std::chrono_literals;
using quenmar::StreamedReply;
using quenmar::TransferLimits;
using testing_support::await;
using testing_support::pumpUntil;
namespace sim = quenmar::sim;

const std::string kPath(sim::MakerPaths::drovoFirmware);

// What streaming one file gave: the bytes handed over and how it ended.
struct Outcome {
    QByteArray body;
    int done = 0;
    std::vector<QString> errors;
    bool failedAtHead = false;  // get() itself failed
};

class StreamedReplyTest : public ::testing::Test {
protected:
    void publish(std::size_t size) {
        servers.state().updateContent([size](sim::MakerContent& content) { content.downloads[kPath] = {size, 0, {}}; });
    }
    QByteArray served() {
        const std::string bytes = servers.state().content()->downloads.at(kPath).bytesFor(kPath);
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    Outcome stream(TransferLimits limits) {
        Outcome outcome;
        const QUrl address(servers.config().downloadUrl + QString::fromStdString(kPath));
        std::unique_ptr<StreamedReply> reply;
        try {
            reply = await(StreamedReply::get(quenmar::identityRequest(address), limits), {.timeout = 20s});
        } catch (const std::exception& error) {
            outcome.errors.push_back(QString::fromUtf8(error.what()));
            outcome.failedAtHead = true;
            return outcome;
        }
        reply->listen({
            .onData = [&](const QByteArray& block) { outcome.body += block; },
            .onDone = [&] { ++outcome.done; },
            .onError = [&](const QString& error) { outcome.errors.push_back(error); },
        });
        EXPECT_TRUE(pumpUntil([&] { return outcome.done + outcome.errors.size() > 0; }, {.timeout = 20s}));
        // Nothing more arrives after the end, of what was on its way then.
        EXPECT_TRUE(testing_support::settleQueued());
        return outcome;
    }

    testing_support::SimulatedServers servers;
};

TEST_F(StreamedReplyTest, DeliversTheWholeBodyWithinItsLimits) {
    publish(300000);
    const Outcome whole = stream(quenmar::fileLimits());
    EXPECT_EQ(whole.body, served());
    EXPECT_EQ(whole.done, 1);
    EXPECT_TRUE(whole.errors.empty());

    // A body ended by the connection's close is whole too, when it stays under the cap.
    servers.state().faults().set("download", kPath, sim::Fault::noContentLength().once());
    const Outcome unsized = stream({200ms, std::nullopt, 300000});
    EXPECT_EQ(unsized.body, served());
    EXPECT_EQ(unsized.done, 1);

    // Reading ahead is bounded once the handler falls behind, here after the first blocks;
    // the change in the middle of the transfer loses and repeats nothing.
    publish(3 << 20);
    const Outcome bounded = stream({.stall = 10s, .total = std::nullopt, .maxBytes = 1 << 30, .readAhead = 4096});
    EXPECT_TRUE(bounded.body == served());
    EXPECT_EQ(bounded.done, 1);
}

TEST_F(StreamedReplyTest, TransferOutsideItsLimitsEndsInOneError) {
    publish(10000);
    // Only the stall case has a short stall time, so a slow machine fails no other case by it.
    const TransferLimits capped{test_time::scaled(10s), std::nullopt, 4096};
    const TransferLimits uncapped{test_time::scaled(10s), std::nullopt, 1 << 20};
    const struct {
        const char* name;
        std::optional<sim::Fault> fault;
        TransferLimits limits;
        const char* reason;
    } cases[] = {
        {"declares more than the cap", std::nullopt, capped, "declares 10000 bytes"},
        {"sends more than the cap", sim::Fault::noContentLength(), capped, "larger than the 4096 bytes"},
        {"stalls", sim::Fault::slowBody(10s, 2000), {1s, std::nullopt, 1 << 20}, "no byte moved"},
        {"breaks off", sim::Fault::dropMidBody(), uncapped, nullptr},
        {"brings more than it declares", sim::Fault::overlong(), uncapped, "more than the 5000 bytes it declared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servers.state().faults().clearAll();
        if (c.fault)
            servers.state().faults().set("download", kPath, *c.fault);
        const Outcome outcome = stream(c.limits);
        EXPECT_EQ(outcome.done, 0);
        ASSERT_EQ(outcome.errors.size(), 1u);
        if (c.reason) {
            EXPECT_TRUE(outcome.errors[0].contains(QString::fromUtf8(c.reason))) << outcome.errors[0].toStdString();
        }
        EXPECT_LE(outcome.body.size(), 10000);
    }
}

// Cancelled downloads that the server was holding leave it able to answer: the
// simulator frees a held answer's thread once its client hung up, or a test that
// cancels more held downloads than the server has threads would starve it.
TEST_F(StreamedReplyTest, CancelledHeldDownloadsLeaveTheServerAnswering) {
    publish(40000);
    servers.state().faults().set("download", kPath, sim::Fault::holdAfter(1000));
    const QUrl address(servers.config().downloadUrl + QString::fromStdString(kPath));
    for (int cancelled = 0; cancelled < 12; ++cancelled) {
        SCOPED_TRACE(cancelled);
        auto reply = await(StreamedReply::get(quenmar::identityRequest(address)), {.timeout = 20s});
        qsizetype received = 0;
        reply->listen(
            {.onData = [&](const QByteArray& block) { received += block.size(); }, .onDone = {}, .onError = {}});
        ASSERT_TRUE(pumpUntil([&] { return received >= 1000; }, {.timeout = 20s}));
    }
    servers.state().faults().clearAll();
    const Outcome outcome = stream({test_time::scaled(10s), std::nullopt, 1 << 20});
    EXPECT_EQ(outcome.done, 1);
    EXPECT_EQ(outcome.body, served());
}

TEST_F(StreamedReplyTest, DeclaredLengthOverTheCapFailsBeforeTheBody) {
    publish(10000);
    const Outcome outcome = stream({test_time::scaled(10s), std::nullopt, 4096});
    EXPECT_TRUE(outcome.failedAtHead);
    EXPECT_TRUE(outcome.body.isEmpty());
}

// A body that piled up while the loop was busy comes in blocks of a bounded size, each
// on a turn of its own, so the window is answered between them. A local file is all
// there at once.
TEST(StreamedReplyBlocks, PiledUpBodyComesInBoundedBlocksOnTurnsOfTheirOwn) {
    QTemporaryDir folder;
    QByteArray body(3 * StreamedReply::largestBlock + 5, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 + i / 4096);
    QFile file(folder.filePath(QStringLiteral("body")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(body) == body.size());
    file.close();

    auto reply = await(StreamedReply::get(QNetworkRequest(QUrl::fromLocalFile(file.fileName()))));
    QByteArray received;
    std::vector<qsizetype> sizes;
    bool turnPending = false;  // the loop has not turned since the last block
    bool sharedATurn = false;
    bool done = false;
    reply->listen({
        .onData =
            [&](const QByteArray& block) {
                sharedATurn = sharedATurn || turnPending;
                turnPending = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&] { turnPending = false; }, Qt::QueuedConnection);
                sizes.push_back(block.size());
                received += block;
            },
        .onDone = [&] { done = true; },
        .onError =
            [&](const QString& error) {
                ADD_FAILURE() << error.toStdString();
                done = true;
            },
    });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_TRUE(testing_support::settleQueued());
    EXPECT_TRUE(received == body);
    EXPECT_EQ(sizes.size(), 4u);
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), StreamedReply::largestBlock);
    EXPECT_FALSE(sharedATurn);
}

}  // namespace
