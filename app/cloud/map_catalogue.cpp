/*
 * Fetches a catalogue document from the settings' address, reads it as JSON in its declared
 * charset and hands back its "features" array. skipped logs the entries that the template caller
 * could not read.
 */
#include "cloud/map_catalogue.h"

#include "toolkit/error.h"
#include "utils/declared_text.h"
#include "utils/log.h"

namespace quenmar {

QCoro::Task<ordered_json> MapCatalogue::features(std::optional<QString> address, TransferLimits limits) {
    if (!address)
        throw toolkit::Error("The device settings carry no catalogue address");
    const QUrl url(*address);
    auto requesting = requestDocument(QNetworkRequest(url), "GET", {}, limits);
    const DocumentAnswer answer = co_await std::move(requesting);
    // A status outside success raises with the shown address and the status, so an error page is
    // never read as a catalogue.
    if (!answer.isSuccess())
        throw TransferError(
            QStringLiteral("%1 answered HTTP status %2").arg(shownAddress(url), QString::number(answer.status)),
            answer.status);
    auto parsing = readDeclaredJson(answer);
    std::optional<ordered_json> catalogue = co_await std::move(parsing);
    // A parse that gave nothing and a missing or non-array list both reach the same error.
    const ordered_json* features = catalogue ? jsonMember(*catalogue, {"features"}) : nullptr;
    if (!features || !features->is_array())
        throw toolkit::Error(QStringLiteral("The catalogue %1 has no list of features").arg(shownAddress(url)));
    // Moved out, not copied: the list is most of the document.
    co_return std::move((*catalogue)["features"]);
}

void MapCatalogue::skipped(const toolkit::Error& error) {
    log().emoji(marker::cloud, QStringLiteral("Skipped a catalogue entry: ") + QString::fromUtf8(error.what()));
}

}  // namespace quenmar
