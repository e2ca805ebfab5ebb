#include "toolkit/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <algorithm>
#include <cerrno>
#include <memory>

#include "toolkit/completer.h"
#include "toolkit/error_zone.h"

namespace toolkit {

namespace {

// A start hands over far less; a peer that sends more is no start of this program.
constexpr qsizetype kMostArguments = 64 << 10;
// How long a peer may take over its hand-over.
constexpr Duration kHandOverLimit = std::chrono::seconds(5);
constexpr Duration kRetryPause = std::chrono::milliseconds(100);

// The names in the runtime folder: "quenmar-updater-" and 16 hex digits of the digest.
constexpr qsizetype kDigestDigits = 16;
const QString namePrefix = QStringLiteral("quenmar-updater-");
const QString socketSuffix = QStringLiteral(".socket");
// A socket's whole path has at most 107 bytes.
constexpr qsizetype kLongestSocketPath = 107;

// The folder's path as the system resolves it, so that every spelling of one folder
// (through a link, say) gives one digest; a part that does not exist yet is kept as written.
QString resolved(const QString& folder) {
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing) && existing != QDir::rootPath()) {
        rest = QFileInfo(existing).fileName() + (rest.isEmpty() ? QString() : QLatin1Char('/') + rest);
        existing = QFileInfo(existing).absolutePath();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return rest.isEmpty() ? canonical : QDir(canonical).filePath(rest);
}

QString digestOf(const QString& folder) {
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(resolved(folder)), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(kDigestDigits));
}

// A lock that failed for one of these says the folder takes nothing.
bool cannotWrite(int error) {
    return error == EROFS || error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT ||
           error == ENOENT || error == ENOTDIR;
}

QString notTaken(const ProcessLock& lock) {
    return QStringLiteral("Instance lock %1 not taken: %2").arg(lock.path(), lock.errorString());
}

}  // namespace

SingleInstance::SingleInstance(const QString& dataFolder, const QString& runtime, const QString& temporary)
    : dataFolder_(dataFolder),
      dataLock_(QDir(dataFolder).filePath(QStringLiteral("instance.lock"))),
      runtime_(PrivateFolder::find(runtime, temporary,
                                   kLongestSocketPath - 1 - namePrefix.size() - kDigestDigits - socketSuffix.size())) {
    QDir().mkpath(dataFolder_);
    if (runtime_.path.isEmpty())
        return;
    const QString name = QDir(runtime_.path).filePath(namePrefix + digestOf(dataFolder_));
    runtimeLock_ = std::make_unique<ProcessLock>(name + QStringLiteral(".lock"));
    socket_ = name + socketSuffix;
}

SingleInstance::~SingleInstance() { release(); }

QCoro::Task<SingleInstance::Claim> SingleInstance::claim(QString arguments) {
    Scheduler& scheduler = Scheduler::instance();
    const Duration deadline = scheduler.now() + reachLimit;
    for (;;) {
        if (take())
            co_return Claim::first;
        if (co_await handOver(arguments, deadline - scheduler.now()))
            co_return Claim::handedOver;
        const Duration left = deadline - scheduler.now();
        if (left <= Duration::zero())
            co_return Claim::unreached;
        co_await scheduler.delay(std::min(kRetryPause, left));
    }
}

bool SingleInstance::take() {
    problems_.clear();
    unwritable_.reset();
    if (dataLock_.take() == ProcessLock::Outcome::held)
        return false;
    if (!dataLock_.isTaken()) {
        problems_.append(notTaken(dataLock_));
        if (cannotWrite(dataLock_.error()))
            unwritable_ = dataLock_.errorString();
    }
    if (!runtimeLock_) {
        problems_.append(QStringLiteral("No private folder for the instance's socket: ") + runtime_.problem);
    } else if (const ProcessLock::Outcome outcome = runtimeLock_->take(); outcome == ProcessLock::Outcome::held) {
        dataLock_.release();
        return false;
    } else if (outcome == ProcessLock::Outcome::failed) {
        problems_.append(notTaken(*runtimeLock_));
    }
    if (!dataLock_.isTaken() && !(runtimeLock_ && runtimeLock_->isTaken()))
        problems_.append(
            QStringLiteral("No instance lock: another start on %1 will not find this one").arg(dataFolder_));
    return true;
}

void SingleInstance::listen(Receiver receiver) {
    receiver_ = std::move(receiver);
    // Later starts reach only the holder of the runtime lock; problems says why there is none.
    if (!runtimeLock_ || !runtimeLock_->isTaken())
        return;
    // The lock says nobody listens there: a socket left behind is let go.
    QLocalServer::removeServer(socket_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { accept(); });
    if (!server_.listen(socket_))
        problems_.append(
            QStringLiteral("Later starts cannot reach this one at %1: %2").arg(socket_, server_.errorString()));
}

void SingleInstance::release() {
    // Closing removes the socket's file.
    server_.close();
    if (runtimeLock_)
        runtimeLock_->release();
    dataLock_.release();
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

QCoro::Task<bool> SingleInstance::handOver(const QString& arguments, Duration limit) const {
    QLocalSocket socket;
    Completer<bool> done;
    QObject::connect(&socket, &QLocalSocket::connected, &socket, [&socket, bytes = arguments.toUtf8()] {
        socket.write(bytes);
        // Once all is written; the holder reads to the end of the connection.
        socket.disconnectFromServer();
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &socket, [done]() mutable { done.complete(true); });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &socket, [done]() mutable { done.complete(false); });
    const Timer timeUp = Scheduler::instance().singleShot(limit, [done]() mutable { done.complete(false); });
    socket.connectToServer(socket_, QIODevice::WriteOnly);
    co_return co_await done;
}

}  // namespace toolkit
