#include "toolkit/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <chrono>
#include <cstdio>
#include <memory>

#include "toolkit/completer.h"
#include "toolkit/error_zone.h"
#include "toolkit/scheduler.h"

namespace toolkit {

namespace {

// A start hands over far less; a peer that sends more is no start of this program.
constexpr qsizetype kMostArguments = 64 << 10;
// How long a peer may take over its hand-over, and how long a start keeps asking a
// holder that does not answer (one that is starting or ending answers or goes soon).
constexpr Duration kHandOverLimit = std::chrono::seconds(5);
constexpr Duration kRetryPause = std::chrono::milliseconds(100);
constexpr int kAttempts = 50;

}  // namespace

SingleInstance::SingleInstance(const QString& lockFile)
    : lock_(lockFile),
      socket_(QFileInfo(lockFile).dir().filePath(QFileInfo(lockFile).completeBaseName() + QStringLiteral(".socket"))) {
    // Only a holder that no longer runs makes a lock stale, however long it has run.
    lock_.setStaleLockTime(0);
}

QCoro::Task<SingleInstance::Claim> SingleInstance::claim(QString arguments, Receiver receiver) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (lock_.tryLock(0)) {
            receiver_ = std::move(receiver);
            listen();
            co_return Claim::first;
        }
        if (lock_.error() != QLockFile::LockFailedError)
            co_return Claim::unheld;
        if (co_await handOver(arguments))
            co_return Claim::handedOver;
        co_await Scheduler::instance().delay(kRetryPause);
    }
    co_return Claim::unanswered;
}

void SingleInstance::listen() {
    // The lock says nobody listens there: a socket left behind is let go.
    QLocalServer::removeServer(socket_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { accept(); });
    if (!server_.listen(socket_))
        std::fprintf(stderr, "Later starts cannot reach this one at %s: %s\n", qUtf8Printable(socket_),
                     qUtf8Printable(server_.errorString()));
}

void SingleInstance::accept() {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
        // The argument text, then the end of the connection; what runs over its cap or
        // its time is dropped with the connection.
        auto text = std::make_shared<QByteArray>();
        const auto drop = [peer] {
            peer->disconnect();
            peer->abort();
            peer->deleteLater();
        };
        const auto takeIn = [peer, text, drop] {
            *text += peer->read(kMostArguments + 1 - text->size());
            if (text->size() <= kMostArguments)
                return true;
            drop();
            return false;
        };
        QObject::connect(peer, &QLocalSocket::readyRead, peer, takeIn);
        QObject::connect(peer, &QLocalSocket::disconnected, peer, [this, peer, text, takeIn] {
            if (!takeIn())
                return;
            peer->deleteLater();
            if (receiver_)
                runGuarded([&] { receiver_(QString::fromUtf8(*text)); });
        });
        auto limit = std::make_shared<Timer>(Scheduler::instance().singleShot(kHandOverLimit, drop));
        QObject::connect(peer, &QObject::destroyed, [limit] { limit->cancel(); });
    }
}

QCoro::Task<bool> SingleInstance::handOver(const QString& arguments) const {
    QLocalSocket socket;
    Completer<bool> done;
    QObject::connect(&socket, &QLocalSocket::connected, &socket, [&socket, bytes = arguments.toUtf8()] {
        socket.write(bytes);
        // Once all is written; the holder reads to the end of the connection.
        socket.disconnectFromServer();
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &socket, [done]() mutable { done.complete(true); });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &socket, [done]() mutable { done.complete(false); });
    const Timer limit = Scheduler::instance().singleShot(kHandOverLimit, [done]() mutable { done.complete(false); });
    socket.connectToServer(socket_, QIODevice::WriteOnly);
    co_return co_await done;
}

}  // namespace toolkit
