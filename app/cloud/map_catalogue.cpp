#include "cloud/map_catalogue.h"

#include "toolkit/error.h"
#include "utils/declared_text.h"

namespace quenmar {

QCoro::Task<ordered_json> MapCatalogue::features(std::optional<QString> address, TransferLimits limits) {
    if (!address)
        throw toolkit::Error("The device settings carry no catalogue address");
    const QUrl url(*address);
    auto requesting = requestDocument(QNetworkRequest(url), "GET", {}, limits);
    const DocumentAnswer answer = co_await std::move(requesting);
    if (!answer.isSuccess())
        throw TransferError(QStringLiteral("%1 answered HTTP status %2").arg(shownAddress(url)).arg(answer.status),
                            answer.status);
    const std::optional<QString> text = declaredText(answer);
    if (!text)
        throw toolkit::Error(QStringLiteral("The catalogue %1 is not text in its charset").arg(shownAddress(url)));
    const ordered_json catalogue = ordered_json::parse(text->toStdString(), nullptr, false);
    if (!catalogue.is_object() || !catalogue.contains("features") || !catalogue["features"].is_array())
        throw toolkit::Error(QStringLiteral("The catalogue %1 has no list of features").arg(shownAddress(url)));
    co_return catalogue["features"];
}

}  // namespace quenmar
