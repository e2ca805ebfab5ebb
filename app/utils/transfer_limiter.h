#pragma once

#include <QNetworkReply>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "utils/idle_deadline.h"
#include "utils/network.h"

namespace quenmar {

// Holds one reply to its limits. It calls onFail once, from the event loop, when no
// byte moves for the stall time, when the total deadline passes (counted from the
// last byte of the request body), or when the answer declares or brings more than
// the cap or brings more than it declared or than was announced; the owner then
// drops the reply. Nothing is aborted here, so the owner decides what a failure ends.
class TransferLimiter {
public:
    using OnFail = std::function<void(const QString& reason)>;

    TransferLimiter(QNetworkReply& reply, TransferLimits limits, OnFail onFail);
    TransferLimiter(const TransferLimiter&) = delete;
    TransferLimiter& operator=(const TransferLimiter&) = delete;
    ~TransferLimiter();

    // Counts body bytes taken from the reply; past the cap the transfer fails. False
    // once it has failed.
    bool received(qint64 bytes);
    // At the end of a transfer without error: why its body does not match the length
    // it declared or the one announced before, if it does not.
    std::optional<QString> lengthMismatch() const;
    bool failed() const { return failed_; }
    // Whether it failed because nothing moved: the server could not be reached.
    bool stalled() const { return stalled_; }

private:
    void fail(const QString& reason);
    void checkDeclaredLength();
    std::optional<qint64> declaredLength() const;
    // The declared length the body is held to: none for a compressed body or one without a body.
    std::optional<qint64> bodyLength() const;

    QNetworkReply& reply_;
    TransferLimits limits_;
    OnFail onFail_;
    qint64 received_ = 0;
    bool failed_ = false;
    bool stalled_ = false;
    // The body length of the head that arrived last, read once.
    std::optional<qint64> expectedBody_;
    // Put off by every move.
    IdleDeadline stall_;
    // Put off by the request body's progress: counted from its last byte.
    std::optional<IdleDeadline> total_;
    // Receiver of the reply's signals: gone with this.
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

}  // namespace quenmar
