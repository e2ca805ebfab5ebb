/*
 * Sends HTTP requests through one shared QNetworkAccessManager and reads whole answers within
 * limits. requestDocument and postForm hand the reply, owned by a ReplyPtr, to readAnswer, which
 * feeds each block to a TransferLimiter and waits on a completer that either the limiter's failure
 * or the reply's finished signal completes. fetchDocument and announcedLength add a check of the
 * status on top. The default limits live in one static that setDefaultTransferLimits replaces as a
 * whole.
 */
#include "utils/network.h"

#include <sys/mman.h>

#include <QCoreApplication>
#include <utility>

#include "toolkit/completer.h"
#include "toolkit/error.h"
#include "utils/transfer_limiter.h"

namespace quenmar {

namespace {

QNetworkAccessManager* manager = nullptr;

// Setting the pointer to null lets a later call of network() create a fresh manager instead of
// using a deleted one.
void deleteManager() { delete std::exchange(manager, nullptr); }

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kStall = 60s;
// Qt keeps at most this much of an answer that nobody has read yet.
constexpr qint64 kReadBufferSize = 1 << 20;
// A document's declared length is set aside up to this much at its first block.
constexpr qint64 kLargestReserve = qint64(64) << 20;

// GET and HEAD carry no body; any operation not named here goes through sendCustomRequest with the
// body.
QNetworkReply* send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body) {
    if (verb == "GET")
        return network().get(request);
    if (verb == "HEAD")
        return network().head(request);
    if (verb == "POST")
        return network().post(request, body);
    if (verb == "PUT")
        return network().put(request, body);
    return network().sendCustomRequest(request, verb, body);
}

// Whether the reply's error is only its HTTP status (4xx, 5xx), and not a
// transfer that broke off, a refused connection or a protocol fault.
bool isErrorStatus(const QNetworkReply& reply) {
    const int error = reply.error();
    // A status of 0 means no HTTP answer arrived, so a network error is never taken for a status.
    // The two ranges are Qt's errors for 4xx and 5xx answers: a 404 gives ContentNotFoundError,
    // inside the first.
    return httpStatus(reply) != 0 &&
           ((error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
            (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError));
}

// Whether the reply ended without an answer because no server could be reached:
// refused, reset, timed out, or no address for its host.
bool isUnreachedError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The exception is rethrown only to test its type; any other exception, a plain toolkit::Error
// included, gives false.
bool isUnreached(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TransferError& failure) {
        return failure.unreached();
    } catch (...) {
        return false;
    }
}

DefaultTransferLimits builtInTransferLimits() {
    // Fields not named keep their defaults: 1 MiB of read-ahead and no announced length.
    return {.document = {kStall, 2min, qint64(16) << 20},
            .file = {kStall, std::nullopt, qint64(1) << 30},
            .upload = {kStall, std::nullopt, std::nullopt}};
}

namespace {
DefaultTransferLimits& defaults() {
    // Built on first use; documentLimits and the others return copies, so a later replacement
    // leaves requests already under way unchanged.
    static DefaultTransferLimits limits = builtInTransferLimits();
    return limits;
}
}  // namespace

void setDefaultTransferLimits(const DefaultTransferLimits& limits) { defaults() = limits; }

TransferLimits documentLimits() { return defaults().document; }
TransferLimits fileLimits() { return defaults().file; }
TransferLimits uploadLimits() { return defaults().upload; }

QString shownAddress(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QByteArray DocumentAnswer::header(const QByteArray& name) const {
    // With a header repeated, the first one in the answer's order is returned.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace {

// The whole answer of a request sent, within limits.
QCoro::Task<DocumentAnswer> readAnswer(ReplyPtr reply, TransferLimits limits) {
    reply->setReadBufferSize(kReadBufferSize);
    DocumentAnswer answer;
    struct Failure {
        QString reason;
        TransferError::Reach reach = TransferError::Reach::answered;
    };
    toolkit::Completer<std::optional<Failure>> ended;
    // The limiter's callback reads limiter.stalled() to mark a stall as unreached; an overlong
    // body or a missed deadline counts as answered.
    TransferLimiter limiter(*reply, limits, [ended, &limiter](const QString& reason) mutable {
        ended.complete(
            Failure{reason, limiter.stalled() ? TransferError::Reach::unreached : TransferError::Reach::answered});
    });
    // Once the limiter has failed, bytes are no longer read or kept. At the first block a declared
    // length is reserved only up to maxBytes and 64 MiB: with maxBytes of 16 MiB, a declared 10
    // MiB is reserved and a declared 20 MiB is not.
    const auto take = [&] {
        if (limiter.failed() || reply->bytesAvailable() <= 0)
            return;
        if (answer.body.capacity() == 0) {
            bool declared = false;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&declared);
            if (declared && length > 0 &&
                length <= std::min(limits.maxBytes.value_or(kLargestReserve), kLargestReserve))
                reserveWhole(answer.body, length);
        }
        const QByteArray block = reply->readAll();
        // A block that takes the body past its limits makes received false and is dropped.
        if (limiter.received(block.size()))
            answer.body += block;
    };
    // The connections end with context when the coroutine's frame goes, so a late signal never
    // calls take on destroyed locals.
    QObject context;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &context, take);
    QObject::connect(reply.get(), &QNetworkReply::finished, &context, [&, ended]() mutable {
        // Reads what arrived after the last readyRead before the end is judged.
        take();
        if (limiter.failed())
            return;
        // An answer with an error status still counts as read; only then is its length compared
        // with the declared or announced one.
        if (reply->error() == QNetworkReply::NoError || isErrorStatus(*reply)) {
            if (const std::optional<QString> mismatch = limiter.lengthMismatch())
                return ended.complete(Failure{*mismatch});
            return ended.complete(std::nullopt);
        }
        ended.complete(Failure{
            QStringLiteral("%1: %2").arg(shownAddress(reply->url()), reply->errorString()),
            isUnreachedError(reply->error()) ? TransferError::Reach::unreached : TransferError::Reach::answered});
    });
    if (const std::optional<Failure> failure = co_await ended)
        throw TransferError(failure->reason, 0, failure->reach);
    // Status, reason and headers are read only after the end, when the reply holds them all.
    answer.status = httpStatus(*reply);
    answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.headers = reply->rawHeaderPairs();
    co_return answer;
}

}  // namespace

QCoro::Task<DocumentAnswer> requestDocument(QNetworkRequest request, QByteArray verb, QByteArray body,
                                            TransferLimits limits) {
    // The reply is owned from the start, so when readAnswer's frame goes it is silenced, aborted
    // and deleted.
    return readAnswer(ReplyPtr(send(request, verb, body)), limits);
}

QCoro::Task<DocumentAnswer> postForm(QNetworkRequest request, std::unique_ptr<QHttpMultiPart> form,
                                     TransferLimits limits) {
    QNetworkReply* reply = network().post(request, form.get());
    // Qt reads the form until the reply has finished.
    form.release()->setParent(reply);
    return readAnswer(ReplyPtr(reply), limits);
}

void requireSuccess(const DocumentAnswer& answer, const QUrl& address) {
    if (!answer.isSuccess())
        throw TransferError(
            QStringLiteral("%1 answered HTTP status %2").arg(shownAddress(address), QString::number(answer.status)),
            answer.status);
}

QCoro::Task<QByteArray> fetchDocument(QNetworkRequest request, QByteArray verb, QByteArray body,
                                      TransferLimits limits) {
    // The address is kept before the request is moved, for the error message.
    const QUrl address = request.url();
    DocumentAnswer answer = co_await requestDocument(std::move(request), std::move(verb), std::move(body), limits);
    requireSuccess(answer, address);
    co_return std::move(answer.body);
}

QCoro::Task<QByteArray> fetchDocument(QNetworkRequest request, TransferLimits limits) {
    co_return co_await fetchDocument(std::move(request), "GET", {}, limits);
}

QCoro::Task<std::optional<qint64>> announcedLength(QUrl address) {
    const DocumentAnswer head = co_await requestDocument(identityRequest(address), "HEAD", {});
    requireSuccess(head, address);
    bool numeric = false;
    // A missing, negative or non-numeric Content-Length gives no length.
    const qint64 length = head.header("content-length").trimmed().toLongLong(&numeric);
    co_return numeric&& length >= 0 ? std::optional<qint64>(length) : std::nullopt;
}

QNetworkAccessManager& network() {
    if (!manager) {
        // The manager is created on the first request and has no parent.
        manager = new QNetworkAccessManager;
        // Deleted first thing when the application object goes: its thread closes the cached TLS
        // connections on the way out, which needs the application object still there.
        qAddPostRoutine(deleteManager);
    }
    return *manager;
}

QNetworkRequest identityRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setRawHeader("accept-encoding", "identity");
    return request;
}

// Only whole 2 MiB-aligned pages inside the buffer are advised. With the data 1 MiB into a huge
// page and a capacity of 10 MiB, begin rounds up by 1 MiB, end rounds down by 1 MiB, and 8 MiB are
// advised.
void reserveWhole(QByteArray& buffer, qint64 size) {
    buffer.reserve(size);
    constexpr quintptr hugePage = quintptr(2) << 20;
    const auto begin = (reinterpret_cast<quintptr>(buffer.data()) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<quintptr>(buffer.data()) + quintptr(buffer.capacity())) & ~(hugePage - 1);
    // A buffer holding no whole aligned huge page gets no advice.
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void AbortReply::operator()(QNetworkReply* reply) const {
    // Only the listeners of the reply's own signals go: the reply's inner
    // connections carry the abort to Qt's network thread, which otherwise keeps
    // the connection open and the transfer going.
    QObject::disconnect(reply, &QNetworkReply::finished, nullptr, nullptr);
    QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);
    QObject::disconnect(reply, &QNetworkReply::metaDataChanged, nullptr, nullptr);
    // abort emits finished; with the listeners gone before it, nobody is resumed. deleteLater
    // leaves the reply alive while one of its signals may still be running.
    reply->abort();
    reply->deleteLater();
}

// An answer without a status attribute gives an invalid variant, which toInt turns into 0.
int httpStatus(const QNetworkReply& reply) { return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

void throwIfUnanswered(const QNetworkReply& reply) {
    // An error with a status of 0 means no HTTP answer arrived; an error status comes back to the
    // caller without raising.
    if (reply.error() != QNetworkReply::NoError && httpStatus(reply) == 0)
        throw toolkit::Error(reply.errorString());
}

}  // namespace quenmar
