#include "utils/uri_to_json.h"

#include "utils/declared_text.h"
#include "utils/json_reader.h"

namespace quenmar {

QCoro::Task<ordered_json> UriToJson::toJson(QUrl address, TransferLimits limits) {
    try {
        const DocumentAnswer answer = co_await requestDocument(QNetworkRequest(address), "GET", {}, limits);
        const auto text = declaredText(answer);
        if (!text)
            co_return ordered_json::object();
        std::optional<ordered_json> document = readJson(text->toUtf8());
        if (!document || !document->is_object())
            co_return ordered_json::object();
        co_return std::move(*document);
    } catch (...) {
        co_return ordered_json::object();
    }
}

}  // namespace quenmar
