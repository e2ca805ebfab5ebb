#include "utils/uri_to_json.h"

#include <QStringDecoder>

#include "utils/network.h"

namespace quenmar {

namespace {

// The charset parameter of a Content-Type value, or empty.
QByteArray declaredCharset(const QByteArray& contentType) {
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.toLower().startsWith("charset="))
            return trimmed.mid(8).replace('"', "").trimmed();
    }
    return {};
}

// JSON is UTF-8 unless the answer says otherwise; an unknown charset is read as
// UTF-8 too. Null when the bytes do not decode.
std::optional<QString> decodeBody(const QByteArray& body, const QByteArray& charset) {
    QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace

QCoro::Task<ordered_json> UriToJson::toJson(QUrl address, TransferLimits limits) {
    try {
        const DocumentAnswer answer = co_await requestDocument(QNetworkRequest(address), "GET", {}, limits);
        const auto text = decodeBody(answer.body, declaredCharset(answer.header("Content-Type")));
        if (!text)
            co_return ordered_json::object();
        const std::string utf8 = text->toStdString();
        auto document = ordered_json::parse(utf8, nullptr, false);
        if (!document.is_object())
            co_return ordered_json::object();
        co_return document;
    } catch (...) {
        co_return ordered_json::object();
    }
}

}  // namespace quenmar
