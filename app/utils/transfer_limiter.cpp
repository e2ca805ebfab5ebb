/*
 * Watches one network reply and reports only the first limit it breaks. Two idle deadlines apply:
 * a stall deadline that any move puts off, and an optional total deadline that upload progress
 * puts off. Body byte counts are checked against the cap, the head's declared length and an
 * announced length. The reply's signals drive the deadlines and read the head, while the owner
 * feeds body bytes through received and asks lengthMismatch at the end. fail sets failed_ and
 * stops both deadlines, so later breaches stay silent.
 */
#include "utils/transfer_limiter.h"

namespace quenmar {

namespace {

// Answers that have no body whatever length their head declares.
bool hasNoBody(const QNetworkReply& reply) {
    // HEAD requests and 204, 304 and 1xx answers carry no body, so their declared length is never
    // held against the cap or the bytes received.
    const int status = httpStatus(reply);
    return reply.operation() == QNetworkAccessManager::HeadOperation || status == 204 || status == 304 ||
           (status >= 100 && status <= 199);
}

}  // namespace

TransferLimiter::TransferLimiter(QNetworkReply& reply, TransferLimits limits, OnFail onFail)
    : reply_(reply),
      limits_(limits),
      onFail_(std::move(onFail)),
      stall_(limits.stall, [this, address = shownAddress(reply.url())] {
          // Set before fail, so stalled() already reads true when the owner's handler runs inside
          // fail.
          stalled_ = true;
          fail(QStringLiteral("%1: no byte moved for %2 ms").arg(address, QString::number(limits_.stall.count())));
      }) {
    if (limits_.total) {
        total_.emplace(*limits_.total, [this, address = shownAddress(reply.url())] {
            fail(QStringLiteral("%1: no whole answer within %2 ms")
                     .arg(address, QString::number(limits_.total->count())));
        });
    }
    const auto moved = [this] { stall_.putOff(); };
    QObject::connect(&reply, &QNetworkReply::downloadProgress, context_.get(), moved);
    QObject::connect(&reply, &QNetworkReply::readyRead, context_.get(), moved);
    QObject::connect(&reply, &QNetworkReply::uploadProgress, context_.get(), [this, moved] {
        moved();
        // The server's time starts once the whole body is sent.
        if (total_)
            total_->putOff();
    });
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, context_.get(), [this, moved] {
        moved();
        // Re-read at each head, so a later head replaces the length an earlier one declared.
        expectedBody_ = bodyLength();
        checkDeclaredLength();
    });
}

TransferLimiter::~TransferLimiter() = default;

std::optional<qint64> TransferLimiter::declaredLength() const {
    bool ok = false;
    const qint64 length = reply_.rawHeader("content-length").trimmed().toLongLong(&ok);
    // A missing, negative or non-numeric header gives no length; trimming keeps surrounding spaces
    // from spoiling the parse.
    return ok && length >= 0 ? std::optional<qint64>(length) : std::nullopt;
}

void TransferLimiter::checkDeclaredLength() {
    const auto declared = declaredLength();
    if (declared && limits_.maxBytes && *declared > *limits_.maxBytes && !hasNoBody(reply_))
        fail(QStringLiteral("%1: the answer declares %2 bytes, more than the %3 allowed")
                 .arg(shownAddress(reply_.url()), QString::number(*declared), QString::number(*limits_.maxBytes)));
}

std::optional<qint64> TransferLimiter::bodyLength() const {
    // A compressed body is longer than its declared length once Qt unpacks it.
    if (hasNoBody(reply_) || !reply_.rawHeader("content-encoding").isEmpty())
        return std::nullopt;
    return declaredLength();
}

bool TransferLimiter::received(qint64 bytes) {
    received_ += bytes;
    // Chunked framing wins over a declared length, so a body can bring more than it declared.
    const auto& expected = expectedBody_;
    // The cap is checked first, so a body past both the cap and its declared length reports the
    // cap: with a cap of 100, a declared length of 80 and 120 bytes received, the cap message is
    // the one given.
    if (limits_.maxBytes && received_ > *limits_.maxBytes)
        fail(QStringLiteral("%1: the answer is larger than the %2 bytes allowed")
                 .arg(shownAddress(reply_.url()), QString::number(*limits_.maxBytes)));
    else if (expected && received_ > *expected)
        fail(QStringLiteral("%1: the answer brings more than the %2 bytes it declared")
                 .arg(shownAddress(reply_.url()), QString::number(*expected)));
    else if (limits_.announced && received_ > *limits_.announced)
        fail(QStringLiteral("%1: the answer brings more than the %2 bytes announced")
                 .arg(shownAddress(reply_.url()), QString::number(*limits_.announced)));
    return !failed_;
}

std::optional<QString> TransferLimiter::lengthMismatch() const {
    const auto expected = bodyLength();
    if (expected && *expected != received_)
        return QStringLiteral("%1: the answer brought %2 of the %3 bytes it declared")
            .arg(shownAddress(reply_.url()), QString::number(received_), QString::number(*expected));
    // Checked after the declared length, so a body that matches neither one reports only the
    // declared length.
    if (limits_.announced && *limits_.announced != received_)
        return QStringLiteral("%1: the answer brought %2 of the %3 bytes announced")
            .arg(shownAddress(reply_.url()), QString::number(received_), QString::number(*limits_.announced));
    return std::nullopt;
}

void TransferLimiter::fail(const QString& reason) {
    if (failed_)
        return;
    failed_ = true;
    stall_.stop();
    if (total_)
        total_->stop();
    if (onFail_)
        onFail_(reason);
}

}  // namespace quenmar
