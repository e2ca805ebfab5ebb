/*
 * Builds the provider's descriptor request and turns its answer into a Notam. A failed status,
 * JSON that does not read, or a descriptor error each gives null.
 */
#include "cloud/notam_provider.h"

#include <QUrl>

#include "cloud/cloud_server_config.h"
#include "toolkit/error.h"
#include "utils/declared_text.h"

namespace quenmar {

QNetworkRequest NotamProvider::request(const CloudServerConfig& config, const QString& username) {
    // Only unreserved characters stay as they are, so "a b&c" becomes "a%20b%26c" and cannot add a
    // query parameter.
    const QByteArray user = QUrl::toPercentEncoding(username);
    QNetworkRequest request(
        QUrl(config.pocketFmsApiUrl + QStringLiteral("?u=") + QString::fromLatin1(user) + QStringLiteral("&c=DO")));
    request.setRawHeader("PFMSKey", config.pocketFmsSecret.toUtf8());
    return request;
}

QCoro::Task<std::optional<Notam>> NotamProvider::descriptor(DocumentAnswer answer) {
    if (!answer.isSuccess())
        co_return std::nullopt;
    auto parsing = readDeclaredJson(std::move(answer));
    const std::optional<ordered_json> json = co_await std::move(parsing);
    if (!json)
        co_return std::nullopt;
    try {
        co_return Notam::fromJson(*json);
    } catch (const toolkit::Error&) {
        co_return std::nullopt;
    }
}

}  // namespace quenmar
