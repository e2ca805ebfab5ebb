#pragma once

#include <QCoroTask>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include "toolkit/error.h"

namespace quenmar {

// Owns a reply: when it goes, the reply is silenced first (nobody may be resumed
// from a frame that is being destroyed), then aborted and deleted by Qt.
struct AbortReply {
    void operator()(QNetworkReply* reply) const;
};
using ReplyPtr = std::unique_ptr<QNetworkReply, AbortReply>;

// The one network access manager of the process: every request shares its
// connection pool, TLS sessions and the trusted certificate authorities.
QNetworkAccessManager& network();

// A request for the bytes as the server stores them: no content encoding, so
// lengths, byte ranges and progress all count the file's own bytes.
QNetworkRequest identityRequest(const QUrl& url);

// Room for a whole body of size bytes in one buffer, its pages asked for as huge pages:
// grown block by block, the body is copied whole each time it doubles, and filling tens
// of MiB of fresh memory page by page takes one fault per 4 KiB, which on a virtual
// machine costs more than receiving the bytes.
void reserveWhole(QByteArray& buffer, qint64 size);

// Raises the reply's error when no HTTP answer arrived at all (no connection,
// TLS failure, host not found). An answer with an error status does not raise.
void throwIfUnanswered(const QNetworkReply& reply);

// The HTTP status of the answer, 0 when none arrived.
int httpStatus(const QNetworkReply& reply);

// Limits of one request; tests set them to milliseconds and KiB. They run on real
// time, not on the scheduler's clock: a test's manual clock jumps.
struct TransferLimits {
    std::chrono::milliseconds stall;                 // no byte moved for this long: failed
    std::optional<std::chrono::milliseconds> total;  // counted from the end of the request body
    std::optional<qint64> maxBytes;                  // of the body as received
    // What a streamed body may pile up in memory once its handlers fall behind.
    qint64 readAhead = qint64(1) << 20;
    // The length an earlier HEAD announced: a body of any other length fails,
    // whatever length its own answer declares.
    std::optional<qint64> announced = std::nullopt;
};
TransferLimits documentLimits();  // stall 60 s, total 2 min, 16 MiB
TransferLimits fileLimits();      // stall 60 s, no total deadline, 1 GiB
TransferLimits uploadLimits();    // stall 60 s only

// What the three functions above give, replaceable as a whole: tests of a whole
// start-up against misbehaving servers shrink them to milliseconds and KiB.
struct DefaultTransferLimits {
    TransferLimits document;
    TransferLimits file;
    TransferLimits upload;
};
DefaultTransferLimits builtInTransferLimits();
void setDefaultTransferLimits(const DefaultTransferLimits& limits);

// A request that failed: no answer, a broken or overlong transfer, or (from
// fetchDocument) a status outside 200..299, which status() then holds (else 0).
// unreached() tells a failure that may pass by itself: no server could be reached,
// or the connection was reset or timed out.
class TransferError : public toolkit::Error {
public:
    enum class Reach { answered, unreached };

    explicit TransferError(const QString& message, int status = 0, Reach reach = Reach::answered)
        : toolkit::Error(message), status_(status), reach_(reach) {}
    int status() const { return status_; }
    bool unreached() const { return reach_ == Reach::unreached; }

private:
    int status_;
    Reach reach_;
};

// Whether error is a TransferError of a server that could not be reached.
bool isUnreached(const std::exception_ptr& error);

// A whole answer: status, head and body.
struct DocumentAnswer {
    int status = 0;
    QString reason;  // the status line's reason phrase, empty when it has none
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status <= 299; }
    // The header's value (names compare without case), empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// Sends the request with the given operation ("GET", "HEAD", "POST", ...) and body
// and reads the whole answer within limits, whatever its status. Raises
// TransferError on: no answer, a stall, the total deadline, a body over maxBytes,
// a body other than the length it declared.
QCoro::Task<DocumentAnswer> requestDocument(QNetworkRequest request, QByteArray verb, QByteArray body,
                                            TransferLimits limits = documentLimits());
// The same for a POST of a multipart form, which Qt reads part by part as the
// request goes out; the form goes with the reply.
QCoro::Task<DocumentAnswer> postForm(QNetworkRequest request, std::unique_ptr<QHttpMultiPart> form,
                                     TransferLimits limits = documentLimits());

// Raises a TransferError that names the address and the status, unless the answer's
// status is within 200..299.
void requireSuccess(const DocumentAnswer& answer, const QUrl& address);

// GET (or the given operation) of a whole document. Raises TransferError on what
// requestDocument does and on a status outside 200..299.
QCoro::Task<QByteArray> fetchDocument(QNetworkRequest request, TransferLimits limits = documentLimits());
QCoro::Task<QByteArray> fetchDocument(QNetworkRequest request, QByteArray verb, QByteArray body,
                                      TransferLimits limits = documentLimits());

// HEAD of the file at address: the length its answer announces, absent when it
// announces none. Raises what fetchDocument raises.
QCoro::Task<std::optional<qint64>> announcedLength(QUrl address);

// The address as logs and errors may show it: without user, password and query,
// which can carry secrets.
QString shownAddress(const QUrl& url);

}  // namespace quenmar
