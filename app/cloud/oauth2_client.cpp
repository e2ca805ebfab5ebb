/*
 * Sends GETs with a bearer header. A 401 whose WWW-Authenticate challenge names an error becomes
 * an AuthorizationError; every other answer reaches the caller as it came.
 */
#include "cloud/oauth2_client.h"

#include <QRegularExpression>

#include "cloud/authorization_error.h"

namespace quenmar {

namespace {

// One parameter of an HTTP authentication challenge, quoted or not; absent when
// the challenge does not carry it.
std::optional<QString> challengeParameter(const QString& challenge, const QString& name) {
    // The name must begin the text or follow a blank or comma, so "error" never matches inside
    // "error_description". Group 1 holds a quoted value without its quotes, and group 2 holds a
    // bare value.
    const QRegularExpression pattern(QStringLiteral(R"re((?:^|[\s,])%1\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^\s,]*)))re")
                                         .arg(QRegularExpression::escape(name)),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(challenge);
    if (!match.hasMatch())
        return std::nullopt;
    // An empty quoted value falls through to group 2, which is empty too, so error="" gives an
    // empty text rather than absence.
    return match.capturedLength(1) > 0 ? match.captured(1) : match.captured(2);
}

}  // namespace

OAuth2Client::OAuth2Client(QString accessToken) : accessToken_(std::move(accessToken)) {}

QCoro::Task<DocumentAnswer> OAuth2Client::get(QUrl url, TransferLimits limits) {
    DocumentAnswer answer = co_await requestDocument(authorized(QNetworkRequest(url)), "GET", {}, limits);
    checkAuthorization(answer);
    co_return answer;
}

QNetworkRequest OAuth2Client::authorized(QNetworkRequest request) const {
    request.setRawHeader("authorization", QByteArrayLiteral("Bearer ") + accessToken_.toUtf8());
    return request;
}

void OAuth2Client::checkAuthorization(const DocumentAnswer& answer) {
    if (answer.status != 401)
        return;
    const QString challenge = QString::fromUtf8(answer.header("www-authenticate"));
    const auto error = challengeParameter(challenge, QStringLiteral("error"));
    // A 401 without an error parameter is left for the caller to read.
    if (!error)
        return;
    throw AuthorizationError(*error,
                             challengeParameter(challenge, QStringLiteral("error_description")).value_or(QString()));
}

}  // namespace quenmar
