#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

#include "support/pump.h"
#include "time_scale.h"
#include "utils/network.h"

namespace {

using namespace std::chrono_literals;
using quenmar::DocumentAnswer;
using quenmar::TransferError;
using quenmar::TransferLimits;
using testing_support::await;

// A server on the test's own event loop that answers each connection with the
// behaviour under test: silence, drips, a cut body, raw bytes.
class RawServer {
public:
    using Behaviour = std::function<void(QTcpSocket& socket)>;

    explicit RawServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // The request is read before answering, so it is not reset by an unread buffer.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (socket->readAll().contains("\r\n\r\n") && !socket->property("answered").toBool()) {
                        socket->setProperty("answered", true);
                        behaviour_(*socket);
                    }
                });
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }

    QNetworkRequest request() const {
        return QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/doc").arg(server_.serverPort())));
    }

private:
    QTcpServer server_;
    Behaviour behaviour_;
};

void reply(QTcpSocket& socket, const QByteArray& head, const QByteArray& body, bool close = true) {
    socket.write(head + "\r\n\r\n" + body);
    if (close)
        socket.disconnectFromHost();
}

// Sends a byte every interval for as long as the socket lives.
void drip(QTcpSocket& socket, std::chrono::milliseconds interval) {
    socket.write("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n");
    auto* timer = new QTimer(&socket);
    QObject::connect(timer, &QTimer::timeout, &socket, [&socket] { socket.write("x"); });
    timer->start(interval);
}

const TransferLimits kTight{300ms, 1500ms, 4096};
// For answers that are to arrive: a loaded machine may leave even these silent for a while.
const TransferLimits kAmple{test_time::scaled(10s), test_time::scaled(20s), 4096};

// How a fetch failed: its message, and whether the server was out of reach.
struct Failure {
    std::string what = "fetched";
    bool unreached = false;
};

Failure failureOf(QNetworkRequest request, TransferLimits limits = kTight) {
    try {
        await(quenmar::fetchDocument(std::move(request), limits), {.timeout = 20s});
    } catch (const TransferError& error) {
        return {error.what(), error.unreached()};
    }
    return {};
}

TEST(FetchDocument, ReturnsTheBodyOfASuccess) {
    RawServer server(
        [](QTcpSocket& socket) { reply(socket, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Kind: table", "hello"); });
    EXPECT_EQ(await(quenmar::fetchDocument(server.request(), kAmple)), "hello");
    const DocumentAnswer answer = await(quenmar::requestDocument(server.request(), "GET", {}, kAmple));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("x-kind"), "table");
    // A head declares the length of a body it does not carry.
    const DocumentAnswer head = await(quenmar::requestDocument(server.request(), "HEAD", {}, kAmple));
    EXPECT_EQ(head.header("content-length"), "5");
    EXPECT_TRUE(head.body.isEmpty());
}

TEST(FetchDocument, AnErrorStatusIsAnAnswerButNotADocument) {
    RawServer server(
        [](QTcpSocket& socket) { reply(socket, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4", "oops"); });
    const DocumentAnswer answer = await(quenmar::requestDocument(server.request(), "GET", {}, kAmple));
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.reason, QStringLiteral("Internal Server Error"));
    EXPECT_EQ(answer.body, "oops");
    // The address goes into the message as it is: its "%2F" is not taken for a place
    // of the status.
    QNetworkRequest escaped = server.request();
    escaped.setUrl(QUrl(escaped.url().toString() + QStringLiteral("/..%2Fx")));
    try {
        await(quenmar::fetchDocument(escaped, kAmple));
        FAIL() << "a 500 was taken for a document";
    } catch (const TransferError& error) {
        EXPECT_EQ(error.status(), 500);
        EXPECT_FALSE(error.unreached());  // the server answered
        EXPECT_EQ(error.what(), escaped.url().toString().toStdString() + " answered HTTP status 500");
    }
}

TEST(FetchDocument, HostileServersFailWithinTheirLimit) {
    // Unreached: nothing came, or the connection broke off; the others are answers out
    // of bounds, which another try would not mend.
    struct Case {
        const char* name;
        RawServer::Behaviour behaviour;
        const char* reason;
        bool unreached = false;
        TransferLimits limits = kTight;
    };
    // A stall time-out well above the drip's interval, so a loaded machine's late timer
    // cannot take the drip for silence (scaled, it may pass the total: that still ends it).
    const TransferLimits slowDrip{test_time::scaled(1500ms), 2500ms, 4096};
    const std::vector<Case> cases = {
        {"silent", [](QTcpSocket&) {}, "no byte moved", true},
        {"drip", [](QTcpSocket& socket) { drip(socket, 100ms); }, "no whole answer within", false, slowDrip},
        {"cut",
         [](QTcpSocket& socket) { reply(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000", QByteArray(500, 'x')); },
         nullptr, true},  // Qt's own words
        {"declares too much",
         [](QTcpSocket& socket) { reply(socket, "HTTP/1.1 200 OK\r\nContent-Length: 3221225472", {}, false); },
         "declares 3221225472 bytes"},
        {"sends too much",
         [](QTcpSocket& socket) { reply(socket, "HTTP/1.1 200 OK\r\nConnection: close", QByteArray(8192, 'x')); },
         "larger than the 4096 bytes"},
        {"sends more than it declares",
         [](QTcpSocket& socket) {
             reply(socket, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nTransfer-Encoding: chunked",
                   "14\r\n" + QByteArray(20, 'x') + "\r\n0\r\n\r\n");
         },
         "more than the 10 bytes it declared"},
    };
    for (const Case& test : cases) {
        RawServer server(test.behaviour);
        const Failure failure = failureOf(server.request(), test.limits);
        EXPECT_NE(failure.what, "fetched") << test.name;
        EXPECT_EQ(failure.unreached, test.unreached) << test.name;
        if (test.reason) {
            EXPECT_NE(failure.what.find(test.reason), std::string::npos) << test.name << ": " << failure.what;
        }
    }
}

TEST(FetchDocument, CompressedBodyIsUnpacked) {
    const QByteArray packed = QByteArray::fromBase64("H4sIAAAAAAAAA8tIzcnJBwCGphA2BQAAAA==");  // "hello"
    RawServer server([packed](QTcpSocket& socket) {
        reply(socket,
              "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(packed.size()),
              packed);
    });
    EXPECT_EQ(await(quenmar::fetchDocument(server.request(), kAmple)), "hello");
}

TEST(FetchDocument, NoServerIsAFailureOfReach) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/doc").arg(closed.serverPort()));
    closed.close();
    for (const QUrl& address : {refused, QUrl(QStringLiteral("http://no-such-host.invalid/doc"))}) {
        const Failure failure = failureOf(QNetworkRequest(address), kAmple);
        EXPECT_NE(failure.what, "fetched") << address.toString().toStdString();
        EXPECT_TRUE(failure.unreached) << failure.what;
    }
}

}  // namespace
