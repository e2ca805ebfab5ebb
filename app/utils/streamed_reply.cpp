#include "utils/streamed_reply.h"

#include "toolkit/error_zone.h"
#include "utils/network.h"
#include "utils/transfer_limiter.h"

namespace quenmar {

StreamedReply::StreamedReply(QNetworkReply* reply, TransferLimits limits)
    : reply_(reply),
      readAhead_(limits.readAhead),
      limiter_(std::make_unique<TransferLimiter>(*reply, limits, [this](const QString& reason) { fail(reason); })) {}

StreamedReply::~StreamedReply() {
    *alive_ = false;
    cancel();
}

QCoro::Task<std::unique_ptr<StreamedReply>> StreamedReply::get(QNetworkRequest request, TransferLimits limits) {
    std::unique_ptr<StreamedReply> stream(new StreamedReply(network().get(request), limits));
    QNetworkReply* reply = stream->reply_.get();
    auto arrived = [head = stream->head_]() mutable { head.complete(true); };
    const auto onHead = QObject::connect(reply, &QNetworkReply::metaDataChanged, stream->context_.get(), arrived);
    const auto onEnd = QObject::connect(reply, &QNetworkReply::finished, stream->context_.get(), arrived);
    co_await stream->head_;
    QObject::disconnect(onHead);
    QObject::disconnect(onEnd);
    if (stream->failure_)
        throw TransferError(*stream->failure_);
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
    // A failure is still reported after the transfer it ended is gone.
    if (!reply_ && !failure_)
        return;
    handlers_ = std::make_shared<const Handlers>(std::move(handlers));
    listening_ = true;
    if (reply_) {
        QObject::connect(reply_.get(), &QNetworkReply::readyRead, context_.get(), [this] { deliver(); });
        QObject::connect(reply_.get(), &QNetworkReply::finished, context_.get(), [this] { finish(); });
    }
    // Blocks (or the whole answer) that came with the head are already buffered.
    QMetaObject::invokeMethod(
        context_.get(),
        [this, alive = alive_] {
            if (failure_)
                return reportFailure();
            deliver();
            if (*alive && reply_ && reply_->isFinished())
                finish();
        },
        Qt::QueuedConnection);
}

void StreamedReply::deliver() {
    if (!listening_ || failure_ || !reply_ || reply_->bytesAvailable() <= 0)
        return;
    // Read into the block of the last delivery: megabytes of fresh memory for each
    // block would cost a page fault per 4 KiB. A handler that keeps the block it was
    // given makes the next delivery take a new one.
    const qint64 available = reply_->bytesAvailable();
    if (block_.capacity() < available)
        block_ = QByteArray(available, Qt::Uninitialized);  // the old content needs no copy
    else
        block_.resize(available);
    block_.resize(std::max<qint64>(reply_->read(block_.data(), available), 0));
    if (!limiter_->received(block_.size()))
        return;
    // Qt reads ahead of the loop without a bound, the cheapest way while the handlers
    // keep up: a bound makes its network thread wake itself for every few KiB. Once a
    // block shows that more than the read-ahead piled up, the handlers have fallen
    // behind, and from then on the reading waits for them rather than fill the memory.
    if (!boundedReadAhead_ && block_.size() > readAhead_) {
        reply_->setReadBufferSize(readAhead_);
        boundedReadAhead_ = true;
    }
    // Held here: the handler may destroy this object, and with it handlers_ and block_.
    const std::shared_ptr<const Handlers> handlers = handlers_;
    const QByteArray block = block_;
    toolkit::runGuarded([&] {
        if (handlers->onData)
            handlers->onData(block);
    });
}

void StreamedReply::finish() {
    const auto alive = alive_;
    deliver();
    if (!*alive || !listening_ || failure_ || !reply_)
        return;
    listening_ = false;
    std::optional<QString> error;
    if (reply_->error() != QNetworkReply::NoError)
        error = reply_->errorString();
    else
        error = limiter_->lengthMismatch();
    // The transfer is over: no stall can end it any more.
    limiter_.reset();
    const std::shared_ptr<const Handlers> handlers = handlers_;
    toolkit::runGuarded([&] {
        if (error && handlers->onError)
            handlers->onError(*error);
        else if (!error && handlers->onDone)
            handlers->onDone();
    });
}

void StreamedReply::fail(const QString& reason) {
    failure_ = reason;
    head_.complete(true);
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            limiter_.reset();
            reply_.reset();
            reportFailure();
        },
        Qt::QueuedConnection);
}

void StreamedReply::reportFailure() {
    if (!listening_)
        return;
    listening_ = false;
    const std::shared_ptr<const Handlers> handlers = handlers_;
    toolkit::runGuarded([&] {
        if (handlers->onError)
            handlers->onError(*failure_);
    });
}

void StreamedReply::cancel() {
    listening_ = false;  // also silences the queued first delivery
    limiter_.reset();
    reply_.reset();
}

}  // namespace quenmar
