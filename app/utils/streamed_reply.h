#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/completer.h"
#include "utils/network.h"

namespace quenmar {

class TransferLimiter;

// A GET whose answer is read as it arrives: the head first, then the body block
// by block, which is handed on and not kept. Cancelling or destroying it aborts
// the transfer and silences the handlers. The transfer is held to its limits: a
// stall, a body over the cap (declared or received) and a body other than its
// declared length fail it.
class StreamedReply {
public:
    // The most that one turn of the loop hands on: copying it costs well under a frame.
    static constexpr qint64 largestBlock = qint64(1) << 20;

    struct Handlers {
        std::function<void(const QByteArray& block)> onData;
        std::function<void()> onDone;
        std::function<void(const QString& error)> onError;
    };

    // Sends the request and completes when the head of the answer is there.
    // Fails when no answer arrives at all (see throwIfUnanswered), and with a
    // TransferError when the limits end the transfer before its head is there.
    static QCoro::Task<std::unique_ptr<StreamedReply>> get(QNetworkRequest request,
                                                           TransferLimits limits = fileLimits());

    StreamedReply(const StreamedReply&) = delete;
    StreamedReply& operator=(const StreamedReply&) = delete;
    ~StreamedReply();

    int status() const;
    QByteArray header(const QByteArray& name) const;
    std::optional<qint64> contentLength() const;

    // Starts handing over the body. Handlers run from the event loop, the first
    // not before the next turn, each block on a turn of its own; exactly one of onDone and onError ends it, unless
    // it is cancelled first. A handler may cancel or even destroy this.
    void listen(Handlers handlers);
    void cancel();

private:
    StreamedReply(QNetworkReply* reply, TransferLimits limits);
    // Hands on a block of what arrived, and ends the body once all of it is handed on.
    void take();
    void deliver();
    void finish();
    // From the limiter: the transfer is over, and is stopped and reported on a
    // later turn of the loop, outside the limiter's own call.
    void fail(const QString& reason);
    void reportFailure();

    ReplyPtr reply_;
    qint64 readAhead_;
    // Destroyed before the reply, whose signals it listens to.
    std::unique_ptr<TransferLimiter> limiter_;
    std::optional<QString> failure_;
    toolkit::Completer<bool> head_;
    // Receiver of every connection and queued call: gone with this object, so
    // nothing calls into it afterwards.
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    std::shared_ptr<const Handlers> handlers_;
    QByteArray block_;
    bool listening_ = false;
    bool boundedReadAhead_ = false;
    bool takeQueued_ = false;
    // Cleared on destruction, so a delivery notices when a handler destroyed this.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quenmar
