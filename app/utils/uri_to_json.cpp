#include "utils/uri_to_json.h"

#include "utils/declared_text.h"

namespace quenmar {

QCoro::Task<ordered_json> UriToJson::toJson(QUrl address, TransferLimits limits) {
    try {
        const DocumentAnswer answer = co_await requestDocument(QNetworkRequest(address), "GET", {}, limits);
        const auto text = declaredText(answer);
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
