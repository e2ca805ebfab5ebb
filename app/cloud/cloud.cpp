#include "cloud/cloud.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QHttpMultiPart>

#include "toolkit/error.h"
#include "updater/devices/device.h"
#include "utils/log.h"

namespace quenmar {

namespace {

using Json = nlohmann::ordered_json;

// Quotes a name for a Content-Disposition parameter the way browsers encode
// form names, so a name cannot break out of its quotes.
QByteArray quotedParameter(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

QHttpPart textPart(const QString& name, const QString& value) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=" + quotedParameter(name));
    part.setBody(value.toUtf8());
    return part;
}

QHttpPart filePart(const MultipartFile& file) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      "form-data; name=" + quotedParameter(file.field) + "; filename=" + quotedParameter(file.fileName));
    part.setRawHeader("Content-Type", "application/octet-stream");
    part.setBody(file.bytes);
    return part;
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

Cloud::Cloud(const CloudServerConfig& config) : config(config) {}

QString Cloud::_authorization() const {
    const QByteArray credentials = (config.clientId + QLatin1Char(':') + config.clientSecret).toUtf8();
    return QStringLiteral("basic ") + QString::fromLatin1(credentials.toBase64());
}

std::shared_ptr<OAuth2Client> Cloud::_createClient(const Authorizable& authorizable) {
    auto client = std::make_shared<OAuth2Client>(authorizable.token());
    clients.insert(authorizable.token(), client);
    return client;
}

std::shared_ptr<OAuth2Client> Cloud::_client(const Authorizable& authorizable) const {
    return clients.value(authorizable.token());
}

QCoro::Task<Json> Cloud::_get(const QString& address, const Authorizable& authorizable) {
    const auto client = _client(authorizable);
    if (!client)
        throw toolkit::Error("No cloud client for this access token");
    const ReplyPtr reply = co_await client->get(QUrl(address));
    throwIfUnanswered(*reply);
    const QByteArray body = reply->readAll();
    co_return Json::parse(body.constBegin(), body.constEnd());
}

QCoro::Task<std::optional<Json>> Cloud::_unauthorizedPost(const QString& address, Entries fields, Entries headers,
                                                          std::optional<MultipartFile> file) {
    QNetworkRequest request{QUrl(address)};
    for (const auto& [name, value] : headers) {
        // Qt would send this value without the boundary, and the server could
        // not split the body; the multipart encoding sets its own.
        if (name.compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0)
            continue;
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : fields)
        form->append(textPart(name, value));
    if (file)
        form->append(filePart(*file));

    const ReplyPtr reply(network().post(request, form));
    form->setParent(reply.get());
    co_await reply.get();

    if (!isSuccess(httpStatus(*reply)))
        co_return std::nullopt;
    const QByteArray body = reply->readAll();
    if (body.isEmpty())
        co_return Json::object();
    Json decoded = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (decoded.is_discarded())
        co_return std::nullopt;
    co_return decoded;
}

QCoro::Task<> Cloud::sendStatusUpdate(const CloudStatus& status, const Device& device, std::optional<int> value) {
    // Read before the first suspension: the caller does not wait for us.
    if (!device.deviceKey)
        co_return;
    const QString deviceKey = *device.deviceKey;
    const QString statusId = status.value;

    Json body;
    body["id"] = deviceKey.toStdString();
    body["statusId"] = statusId.toStdString();
    body["statusValue"] = value ? Json(*value) : Json(nullptr);
    body["lastUpdate"] = QDateTime::currentMSecsSinceEpoch();

    QNetworkRequest request{QUrl(config.statusUrl)};
    // Without it Qt would declare a form body.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
    const ReplyPtr reply(network().post(request, QByteArray::fromStdString(body.dump())));
    co_await reply.get();

    throwIfUnanswered(*reply);
    const int code = httpStatus(*reply);
    if (!isSuccess(code))
        log().emoji(marker::cloud, QStringLiteral("Status update (") + statusId + QStringLiteral(") sent for ") +
                                       deviceKey + QStringLiteral(" with response ") + QString::number(code));
}

}  // namespace quenmar
