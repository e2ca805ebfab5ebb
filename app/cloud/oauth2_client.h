#pragma once

#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include "utils/network.h"

namespace quenmar {

// An authorised HTTP client for one access token. The token is never refreshed
// or revoked: it serves until the process ends.
class OAuth2Client {
public:
    explicit OAuth2Client(QString accessToken);

    const QString& accessToken() const { return accessToken_; }

    // Sends a GET with the bearer header and completes with the whole answer,
    // whatever its status. Raises AuthorizationError when the server rejects the
    // token (a 401 whose challenge carries an "error" parameter), TransferError
    // when the transfer fails or breaks the limits.
    QCoro::Task<DocumentAnswer> get(QUrl url, TransferLimits limits = documentLimits());
    // The request with the bearer header, for a transfer made elsewhere.
    QNetworkRequest authorized(QNetworkRequest request) const;

private:
    static void checkAuthorization(const DocumentAnswer& answer);

    QString accessToken_;
};

}  // namespace quenmar
