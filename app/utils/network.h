#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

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

// Raises the reply's error when no HTTP answer arrived at all (no connection,
// TLS failure, host not found). An answer with an error status does not raise.
void throwIfUnanswered(const QNetworkReply& reply);

// The HTTP status of the answer, 0 when none arrived.
int httpStatus(const QNetworkReply& reply);

}  // namespace quenmar
