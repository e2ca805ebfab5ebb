#include "utils/streamed_reply.h"

#include "toolkit/completer.h"
#include "toolkit/error_zone.h"
#include "utils/network.h"

namespace quenmar {

namespace {
constexpr qint64 kReadBufferSize = 1 << 20;
}

StreamedReply::StreamedReply(QNetworkReply* reply) : reply_(reply) {}

StreamedReply::~StreamedReply() {
    *alive_ = false;
    cancel();
}

QCoro::Task<std::unique_ptr<StreamedReply>> StreamedReply::get(QNetworkRequest request) {
    std::unique_ptr<StreamedReply> stream(new StreamedReply(network().get(request)));
    QNetworkReply* reply = stream->reply_.get();
    // Without a bound Qt reads ahead of the loop as fast as the network allows and
    // keeps the body in memory; with it, the reading waits for the handlers.
    reply->setReadBufferSize(kReadBufferSize);
    toolkit::Completer<bool> head;
    auto arrived = [head]() mutable { head.complete(true); };
    const auto onHead = QObject::connect(reply, &QNetworkReply::metaDataChanged, stream->context_.get(), arrived);
    const auto onEnd = QObject::connect(reply, &QNetworkReply::finished, stream->context_.get(), arrived);
    co_await head;
    QObject::disconnect(onHead);
    QObject::disconnect(onEnd);
    if (reply->isFinished())
        throwIfUnanswered(*reply);
    co_return stream;
}

int StreamedReply::status() const { return reply_ ? httpStatus(*reply_) : 0; }

QByteArray StreamedReply::header(const QByteArray& name) const {
    return reply_ ? reply_->rawHeader(name) : QByteArray();
}

std::optional<qint64> StreamedReply::contentLength() const {
    bool ok = false;
    const qint64 length = header("content-length").trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        return std::nullopt;
    return length;
}

void StreamedReply::listen(Handlers handlers) {
    if (!reply_)
        return;
    handlers_ = std::move(handlers);
    listening_ = true;
    QObject::connect(reply_.get(), &QNetworkReply::readyRead, context_.get(), [this] { deliver(); });
    QObject::connect(reply_.get(), &QNetworkReply::finished, context_.get(), [this] { finish(); });
    // Blocks (or the whole answer) that came with the head are already buffered.
    QMetaObject::invokeMethod(
        context_.get(),
        [this, alive = alive_] {
            deliver();
            if (*alive && reply_ && reply_->isFinished())
                finish();
        },
        Qt::QueuedConnection);
}

void StreamedReply::deliver() {
    if (!listening_ || !reply_ || reply_->bytesAvailable() <= 0)
        return;
    const QByteArray block = reply_->readAll();
    // A copy: the handler may destroy this object, and with it handlers_.
    const auto onData = handlers_.onData;
    toolkit::runGuarded([&] {
        if (onData)
            onData(block);
    });
}

void StreamedReply::finish() {
    const auto alive = alive_;
    deliver();
    if (!*alive || !listening_ || !reply_)
        return;
    listening_ = false;
    const bool failed = reply_->error() != QNetworkReply::NoError;
    const QString error = reply_->errorString();
    const Handlers handlers = handlers_;
    toolkit::runGuarded([&] {
        if (failed && handlers.onError)
            handlers.onError(error);
        else if (!failed && handlers.onDone)
            handlers.onDone();
    });
}

void StreamedReply::cancel() {
    listening_ = false;  // also silences the queued first delivery
    reply_.reset();
}

}  // namespace quenmar
