#include "cloud/notam_provider.h"

#include <QUrl>

#include "cloud/cloud_server_config.h"
#include "toolkit/error.h"
#include "utils/declared_text.h"
#include "utils/json_reader.h"

namespace quenmar {

QNetworkRequest NotamProvider::request(const CloudServerConfig& config, const QString& username) {
    const QByteArray user = QUrl::toPercentEncoding(username);
    QNetworkRequest request(
        QUrl(config.pocketFmsApiUrl + QStringLiteral("?u=") + QString::fromLatin1(user) + QStringLiteral("&c=DO")));
    request.setRawHeader("PFMSKey", config.pocketFmsSecret.toUtf8());
    return request;
}

std::optional<Notam> NotamProvider::descriptor(const DocumentAnswer& answer) {
    if (!answer.isSuccess())
        return std::nullopt;
    const std::optional<QString> text = declaredText(answer);
    if (!text)
        return std::nullopt;
    const std::optional<ordered_json> json = readJson(text->toUtf8());
    if (!json)
        return std::nullopt;
    try {
        return Notam::fromJson(*json);
    } catch (const toolkit::Error&) {
        return std::nullopt;
    }
}

}  // namespace quenmar
