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
        QObject::connect(reply_.get(), &QNetworkReply::readyRead, context_.get(), [this] { take(); });
        QObject::connect(reply_.get(), &QNetworkReply::finished, context_.get(), [this] { take(); });
    }
    // Blocks (or the whole answer) that came with the head are already buffered.
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            if (failure_)
                return reportFailure();
            take();
        },
        Qt::QueuedConnection);
}

void StreamedReply::take() {
    const auto alive = alive_;
    deliver();
    if (!*alive || !listening_ || failure_ || !reply_)
        return;
    if (reply_->bytesAvailable() > 0) {
        // The rest on a later turn: the loop answers the window between blocks.
        if (!takeQueued_) {
            takeQueued_ = true;
            QMetaObject::invokeMethod(
                context_.get(),
                [this] {
                    takeQueued_ = false;
                    take();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    if (reply_->isFinished())
        finish();
}

void StreamedReply::deliver() {
    if (!listening_ || failure_ || !reply_ || reply_->bytesAvailable() <= 0)
        return;
    // Qt reads ahead of the loop without a bound, the cheapest way while the handlers
    // keep up: a bound makes its network thread wait for the loop's reads, a wake-up
    // each way per few KiB. More than the read-ahead waiting shows that the handlers
    // fell behind, and from then on the reading waits for them rather than fill the
    // memory; less than half of it shows they caught up again (after a slow start or
    // one slow write), and the bound goes.
    const qint64 available = reply_->bytesAvailable();
    const bool behind = available > readAhead_;
    if (behind != boundedReadAhead_ && (behind || available < readAhead_ / 2)) {
        reply_->setReadBufferSize(behind ? readAhead_ : 0);
        boundedReadAhead_ = behind;
    }
    // Read into the block of the last delivery: megabytes of fresh memory for each
    // block would cost a page fault per 4 KiB. A handler that keeps the block it was
    // given makes the next delivery take a new one. What piled up while the loop was
    // busy comes in blocks of a bounded size, one per turn.
    const qint64 size = std::min(available, largestBlock);
    if (block_.capacity() < size)
        block_ = QByteArray(size, Qt::Uninitialized);  // the old content needs no copy
    else
        block_.resize(size);
    block_.resize(std::max<qint64>(reply_->read(block_.data(), size), 0));
    if (!limiter_->received(block_.size()))
        return;
    // Held here: the handler may destroy this object, and with it handlers_ and block_.
    const std::shared_ptr<const Handlers> handlers = handlers_;
    const QByteArray block = block_;
    toolkit::runGuarded([&] {
        if (handlers->onData)
            handlers->onData(block);
    });
}

void StreamedReply::finish() {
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
