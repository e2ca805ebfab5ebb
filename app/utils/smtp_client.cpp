#include "utils/smtp_client.h"

#include <QFile>
#include <QUrl>
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "toolkit/error.h"
#include "utils/curl_library.h"
#include "utils/curl_multi.h"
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

void check(CURLcode code) {
    if (code != CURLE_OK)
        throw toolkit::Error(QStringLiteral("libcurl: ") + QString::fromUtf8(CurlLibrary::get().easyStrerror(code)));
}

template <typename Value>
void setOption(CURL* easy, CURLoption option, Value value) {
    check(CurlLibrary::get().easySetopt(easy, option, value));
}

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
// extra one, and libcurl keeps its own defaults.
QByteArray authorities() {
    const QString extra = ServerConfig::current().caCertificate;
    if (extra.isEmpty())
        return {};
    QByteArray bundle;
    if (const char* system = CurlLibrary::get().versionInfo(CURLVERSION_NOW)->cainfo) {
        QFile file(QString::fromLocal8Bit(system));
        if (file.open(QIODevice::ReadOnly))
            bundle = file.readAll() + '\n';
    }
    QFile file(extra);
    if (file.open(QIODevice::ReadOnly))
        bundle += file.readAll();
    return bundle;
}

void addPart(curl_mime* mime, const QByteArray& bytes, const char* type, const QString& filename) {
    curl_mimepart* part = CurlLibrary::get().mimeAddpart(mime);
    if (!part)
        throw toolkit::Error("libcurl: out of memory");
    check(CurlLibrary::get().mimeData(part, bytes.constData(), static_cast<size_t>(bytes.size())));
    check(CurlLibrary::get().mimeType(part, type));
    check(CurlLibrary::get().mimeEncoder(part, "base64"));
    if (!filename.isEmpty())
        check(CurlLibrary::get().mimeFilename(part, filename.toUtf8().constData()));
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

    const ListPtr headers = list(message.headerLines());
    const ListPtr recipients = list(message.envelopeRecipients());
    const QByteArray sender = message.envelopeSender();
    const QByteArray text = message.text.toUtf8();
    const QByteArray caBundle = authorities();

    // Freed after the easy handle, which uses them to its end.
    std::unique_ptr<curl_mime, MimeFree> mime;
    const std::unique_ptr<CURL, EasyFree> easy(CurlLibrary::get().easyInit());
    if (!easy)
        throw toolkit::Error("libcurl: out of memory");
    CURL* handle = easy.get();
    mime.reset(CurlLibrary::get().mimeInit(handle));
    if (!mime)
        throw toolkit::Error("libcurl: out of memory");
    addPart(mime.get(), text, "text/plain; charset=utf-8", {});
    for (const MailAttachment& attachment : message.attachments)
        addPart(mime.get(), attachment.bytes, attachment.type.constData(), attachment.filename);

    QList<QByteArray> replies;
    char errorText[CURL_ERROR_SIZE] = {};
    setOption(handle, CURLOPT_URL, url.toEncoded().constData());
    setOption(handle, CURLOPT_PROTOCOLS_STR, "smtp");
    setOption(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    setOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.isEmpty()) {
        curl_blob blob{const_cast<char*>(caBundle.constData()), static_cast<size_t>(caBundle.size()), CURL_BLOB_COPY};
        setOption(handle, CURLOPT_CAINFO_BLOB, &blob);
    }
    setOption(handle, CURLOPT_USERNAME, account_.username.toUtf8().constData());
    setOption(handle, CURLOPT_PASSWORD, account_.password.toUtf8().constData());
    setOption(handle, CURLOPT_MAIL_FROM, sender.constData());
    setOption(handle, CURLOPT_MAIL_RCPT, recipients.get());
    setOption(handle, CURLOPT_HTTPHEADER, headers.get());
    setOption(handle, CURLOPT_MIMEPOST, mime.get());
    setOption(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
    setOption(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, wholeSeconds(timeouts_.stall));
    setOption(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setOption(handle, CURLOPT_LOW_SPEED_TIME, wholeSeconds(timeouts_.stall));
    setOption(handle, CURLOPT_FORBID_REUSE, 1L);
    setOption(handle, CURLOPT_NOSIGNAL, 1L);
    setOption(handle, CURLOPT_HEADERFUNCTION, &collectReply);
    setOption(handle, CURLOPT_HEADERDATA, &replies);
    setOption(handle, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = co_await CurlMulti::instance().perform(handle);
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
