#include "utils/smtp_client.h"

#include <QFile>
#include <QUrl>
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "toolkit/aside_thread.h"
#include "toolkit/error.h"
#include "utils/curl_library.h"
#include "utils/curl_stop.h"
#include "utils/server_config.h"
#include "utils/smtp_error.h"

namespace quenmar {

namespace {

struct EasyFree {
    void operator()(CURL* easy) const { CurlLibrary::get().easyCleanup(easy); }
};
struct ListFree {
    void operator()(curl_slist* list) const { CurlLibrary::get().slistFreeAll(list); }
};
struct MimeFree {
    void operator()(curl_mime* mime) const { CurlLibrary::get().mimeFree(mime); }
};
using ListPtr = std::unique_ptr<curl_slist, ListFree>;

ListPtr list(const QList<QByteArray>& items) {
    curl_slist* head = nullptr;
    for (const QByteArray& item : items) {
        curl_slist* next = CurlLibrary::get().slistAppend(head, item.constData());
        if (!next) {
            CurlLibrary::get().slistFreeAll(head);
            throw toolkit::Error("libcurl: out of memory");
        }
        head = next;
    }
    return ListPtr(head);
}

long wholeSeconds(std::chrono::milliseconds duration) {
    return std::max<long>(1, static_cast<long>((duration.count() + 999) / 1000));
}

// The system's authorities and the configured extra one; empty when there is no
// extra one, and libcurl keeps its own defaults. Read on the mail's thread: the
// system's bundle is a file too.
QByteArray authorities(const QList<QSslCertificate>& extra) {
    if (extra.isEmpty())
        return {};
    QByteArray bundle;
    if (const char* system = CurlLibrary::get().versionInfo(CURLVERSION_NOW)->cainfo) {
        QFile file(QString::fromLocal8Bit(system));
        if (file.open(QIODevice::ReadOnly))
            bundle = file.readAll() + '\n';
    }
    for (const QSslCertificate& certificate : extra)
        bundle += certificate.toPem();
    return bundle;
}

CURLcode trust(CURL* easy, const QByteArray& bundle) {
    if (bundle.isEmpty())
        return CURLE_OK;
    curl_blob blob{const_cast<char*>(bundle.constData()), static_cast<size_t>(bundle.size()), CURL_BLOB_COPY};
    return CurlLibrary::get().easySetopt(easy, CURLOPT_CAINFO_BLOB, &blob);
}

void addPart(curl_mime* mime, const QByteArray& bytes, const char* type, const QString& filename) {
    curl_mimepart* part = CurlLibrary::get().mimeAddpart(mime);
    if (!part)
        throw toolkit::Error("libcurl: out of memory");
    checkCurl(CurlLibrary::get().mimeData(part, bytes.constData(), static_cast<size_t>(bytes.size())));
    checkCurl(CurlLibrary::get().mimeType(part, type));
    checkCurl(CurlLibrary::get().mimeEncoder(part, "base64"));
    if (!filename.isEmpty())
        checkCurl(CurlLibrary::get().mimeFilename(part, filename.toUtf8().constData()));
}

// Everything libcurl uses while the message goes out. The mail's thread holds it to
// the end, also when the sender has gone meanwhile; the handle goes first.
struct SmtpTransfer {
    std::unique_ptr<curl_mime, MimeFree> mime;
    ListPtr headers;
    ListPtr recipients;
    QList<QByteArray> replies;  // filled on the mail's thread, read after it handed back
    char errorText[CURL_ERROR_SIZE] = {};
    CurlStop stop;
    std::unique_ptr<CURL, EasyFree> easy;
};

// Runs the transfer on a thread of its own, which touches nothing but the transfer
// and hands libcurl's result back to the loop. libcurl's SMTP waits inside a call
// for the replies to the end of the message and to QUIT, up to the stall time,
// even through its multi interface: on the loop that would hold the window, and on
// the pool it would keep a thread that the parses need. The application's end
// stops the transfer.
QCoro::Task<CURLcode> performAside(std::shared_ptr<SmtpTransfer> transfer) {
    auto sending = toolkit::awaitAside<CURLcode>(
        [transfer, extra = ServerConfig::authority()] {
            const CURLcode trusted = trust(transfer->easy.get(), authorities(extra));
            return trusted == CURLE_OK ? CurlLibrary::get().easyPerform(transfer->easy.get()) : trusted;
        },
        [transfer] { transfer->stop.stop(); });
    co_return co_await std::move(sending);
}

// Each reply line of the server, as libcurl hands it to the header callback.
size_t collectReply(char* data, size_t size, size_t count, void* replies) {
    static_cast<QList<QByteArray>*>(replies)->append(QByteArray(data, static_cast<qsizetype>(size * count)).trimmed());
    return size * count;
}

int replyCode(const QByteArray& line) {
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    return ok && line.size() >= 3 ? code : 0;
}

// Which of the five failures a result of libcurl is; null for any other error.
std::optional<SmtpFailure> failureOf(CURLcode result, bool greeted, int lastCode) {
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return SmtpFailure::communication;
    case CURLE_LOGIN_DENIED:
        return SmtpFailure::authentication;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return SmtpFailure::notSecure;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
        if (!greeted)
            return SmtpFailure::noGreeting;
        // Refusals of MAIL, RCPT, DATA and of the message end up here.
        return lastCode >= 400 ? SmtpFailure::messageRejected : SmtpFailure::communication;
    default:
        return std::nullopt;
    }
}

}  // namespace

SmtpClient::SmtpClient(SmtpAccount account, SmtpTimeouts timeouts)
    : account_(std::move(account)), timeouts_(timeouts) {}

QCoro::Task<QString> SmtpClient::send(MailMessage message) {
    // Outside input goes into the server's address only as a host name.
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(account_.host, QUrl::StrictMode);
    url.setPort(account_.port);
    if (!url.isValid() || url.host().isEmpty() || account_.port < 1 || account_.port > 65535)
        throw toolkit::Error(QStringLiteral("The mail server's address is not valid"));

    // Before the first thread: libcurl's global set-up is not for two threads at once.
    static const CURLcode initialised = CurlLibrary::get().globalInit(CURL_GLOBAL_DEFAULT);
    checkCurl(initialised);
    const auto transfer = std::make_shared<SmtpTransfer>();
    transfer->headers = list(message.headerLines());
    transfer->recipients = list(message.envelopeRecipients());
    const QByteArray sender = message.envelopeSender();
    const QByteArray text = message.text.toUtf8();

    transfer->easy.reset(CurlLibrary::get().easyInit());
    if (!transfer->easy)
        throw toolkit::Error("libcurl: out of memory");
    CURL* handle = transfer->easy.get();
    transfer->mime.reset(CurlLibrary::get().mimeInit(handle));
    if (!transfer->mime)
        throw toolkit::Error("libcurl: out of memory");
    addPart(transfer->mime.get(), text, "text/plain; charset=utf-8", {});
    for (const MailAttachment& attachment : message.attachments)
        addPart(transfer->mime.get(), attachment.bytes, attachment.type.constData(), attachment.filename);

    // libcurl copies the texts; the lists and the parts it keeps.
    setCurlOption(handle, CURLOPT_URL, url.toEncoded().constData());
    setCurlOption(handle, CURLOPT_PROTOCOLS_STR, "smtp");
    setCurlOption(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    setCurlOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    setCurlOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    setCurlOption(handle, CURLOPT_USERNAME, account_.username.toUtf8().constData());
    setCurlOption(handle, CURLOPT_PASSWORD, account_.password.toUtf8().constData());
    setCurlOption(handle, CURLOPT_MAIL_FROM, sender.constData());
    setCurlOption(handle, CURLOPT_MAIL_RCPT, transfer->recipients.get());
    setCurlOption(handle, CURLOPT_HTTPHEADER, transfer->headers.get());
    setCurlOption(handle, CURLOPT_MIMEPOST, transfer->mime.get());
    setCurlOption(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
    setCurlOption(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, wholeSeconds(timeouts_.stall));
    setCurlOption(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setCurlOption(handle, CURLOPT_LOW_SPEED_TIME, wholeSeconds(timeouts_.stall));
    setCurlOption(handle, CURLOPT_FORBID_REUSE, 1L);
    setCurlOption(handle, CURLOPT_NOSIGNAL, 1L);
    setCurlOption(handle, CURLOPT_HEADERFUNCTION, &collectReply);
    setCurlOption(handle, CURLOPT_HEADERDATA, &transfer->replies);
    setCurlOption(handle, CURLOPT_ERRORBUFFER, transfer->errorText);
    transfer->stop.attach(handle);

    const CURLcode result = co_await performAside(transfer);
    const QList<QByteArray>& replies = transfer->replies;
    const char* errorText = transfer->errorText;
    // The reply to QUIT (221), sent as libcurl closes, says nothing about the message.
    const auto lastReply =
        std::find_if(replies.crbegin(), replies.crend(), [](const QByteArray& line) { return replyCode(line) != 221; });
    const QByteArray last = lastReply == replies.crend() ? QByteArray() : *lastReply;
    if (result == CURLE_OK)
        co_return QString::fromUtf8(last);

    const QString curlText = QString::fromUtf8(errorText[0] ? errorText : CurlLibrary::get().easyStrerror(result));
    const int lastCode = replyCode(last);
    const bool greeted = !replies.isEmpty() && replyCode(replies.front()) == 220;
    const std::optional<SmtpFailure> failure = failureOf(result, greeted, lastCode);
    if (!failure)
        throw toolkit::Error(QStringLiteral("libcurl: ") + curlText);
    const SmtpProblem problem = lastCode >= 400 ? SmtpProblem{QString::number(lastCode), QString::fromUtf8(last.mid(4))}
                                                : SmtpProblem{QString::number(static_cast<int>(result)), curlText};
    throw SmtpError(*failure, {problem});
}

}  // namespace quenmar
