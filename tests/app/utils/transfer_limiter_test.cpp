#include "utils/transfer_limiter.h"

#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "support/pump.h"

namespace {

using namespace std::chrono_literals;
using testing_support::pumpUntil;

// A reply from a server on loopback whose bytes the test sends one by one, held to
// its limits on the manual clock, so that only the test moves time.
class TransferLimiterTest : public ::testing::Test {
protected:
    void start(quenmar::TransferLimits limits) {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        reply.reset(quenmar::network().get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/doc").arg(server.serverPort())))));
        limiter = std::make_unique<quenmar::TransferLimiter>(*reply, limits,
                                                             [this](const QString& why) { reasons.append(why); });
        ASSERT_TRUE(pumpUntil([&] {
            if (server.hasPendingConnections())
                socket = server.nextPendingConnection();
            return socket && socket->readAll().contains("\r\n\r\n");
        }));
    }
    // Sends bytes and waits until the reply has its head and bodyBytes of its body.
    void send(const QByteArray& bytes, qint64 bodyBytes) {
        socket->write(bytes);
        ASSERT_TRUE(pumpUntil([&] {
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
                   reply->bytesAvailable() == bodyBytes;
        }));
    }
    // Whether it fails just when due, not a millisecond earlier.
    void expectFailsIn(toolkit::Duration due, const QString& reason) {
        clock.advance(due - 1ms);
        EXPECT_TRUE(reasons.isEmpty());
        clock.advance(1ms);
        EXPECT_EQ(reasons, QStringList{reason});
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/doc").arg(server.serverPort()); }

    testing_support::ManualClock clock;
    QTcpServer server;
    QPointer<QTcpSocket> socket;
    std::unique_ptr<QNetworkReply> reply;
    std::unique_ptr<quenmar::TransferLimiter> limiter;
    QStringList reasons;
};

TEST_F(TransferLimiterTest, EachByteThatMovesPutsTheStallOff) {
    start({.stall = 300ms, .total = std::nullopt, .maxBytes = 4096});
    send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 0);
    for (qint64 sent = 1; sent <= 3; ++sent) {
        clock.advance(200ms);
        send("x", sent);
    }
    EXPECT_TRUE(reasons.isEmpty());
    expectFailsIn(300ms, address() + QStringLiteral(": no byte moved for 300 ms"));
    EXPECT_TRUE(limiter->stalled());
}

TEST_F(TransferLimiterTest, BytesThatMoveDoNotPutTheTotalOff) {
    start({.stall = 300ms, .total = 1000ms, .maxBytes = 4096});
    send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 0);
    for (qint64 sent = 1; sent <= 4; ++sent) {
        clock.advance(200ms);
        send("x", sent);
    }
    expectFailsIn(200ms, address() + QStringLiteral(": no whole answer within 1000 ms"));
    EXPECT_FALSE(limiter->stalled());
    // Failed once: no later deadline speaks.
    clock.advance(1h);
    EXPECT_EQ(reasons.size(), 1);
}

}  // namespace
