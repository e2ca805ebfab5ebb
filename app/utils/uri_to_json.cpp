/*
 * Turns one GET of a web address into a JSON object, folding every failure, from the transfer to a
 * result that is not an object, into an empty object.
 */
#include "utils/uri_to_json.h"

#include "utils/declared_text.h"

namespace quenmar {

QCoro::Task<ordered_json> UriToJson::toJson(QUrl address, TransferLimits limits) {
    try {
        const DocumentAnswer answer = co_await requestDocument(QNetworkRequest(address), "GET", {}, limits);
        auto parsing = readDeclaredJson(answer);
        // The parsing task is awaited apart from the call; no value means the body did not parse.
        std::optional<ordered_json> document = co_await std::move(parsing);
        if (!document || !document->is_object())
            co_return ordered_json::object();
        co_return std::move(*document);
    } catch (...) {
        co_return ordered_json::object();
    }
}

}  // namespace quenmar
