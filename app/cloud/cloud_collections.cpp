/*
 * Reads an account's waypoint collections from the assets API and downloads a collection's first
 * waypoint file to a volume. Listing reads pages one after another through the authorised _get,
 * requires each page's "total" and embedded list, and refuses a listing that passes 100 pages or
 * stops bringing new ids, so a caller gets either the whole listing or an error. The files of a
 * collection are listed and filtered to waypoint files, then the first is streamed with the
 * account's client.
 */
#include <QSet>
#include <QUrl>

#include "cloud/cloud.h"
#include "toolkit/error.h"
#include "toolkit/refusal.h"
#include "utils/volume_download.h"

namespace quenmar {

namespace {

using Json = ordered_json;

// Matches the limit sent with each page; "more" is computed from it. With a total of 250, pages 0
// and 1 go on, and page 2 stops because 300 is not below 250.
constexpr qint64 kPageSize = 100;
// 10,000 collections: a listing that claims more is not read to its end.
constexpr qint64 kMostPages = 100;

// The assets API names its embedded lists after the assets server's address in its
// plain HTTP form: http://host:port/rel/<name>.
std::string linkRelation(const CloudServerConfig& config, const QString& name) {
    QUrl address(config.cloudApiUrl);
    // Scheme becomes http; host and port are kept, and any path of cloudApiUrl is replaced.
    address.setScheme(QStringLiteral("http"));
    address.setPath(QStringLiteral("/rel/") + name);
    return address.toString().toStdString();
}

// Ids come from the server: inserted as one path segment, never as a path.
QString segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// The list an answer embeds under relation; raises when it has none.
const Json& embeddedList(const Json& answer, const std::string& relation, const char* what) {
    // Walks "_embedded", then the relation name.
    const Json* list = jsonMember(answer, {"_embedded", relation});
    if (!list || !list->is_array())
        throw toolkit::Error(QStringLiteral("The cloud's %1 answer has no list").arg(QLatin1String(what)));
    return *list;
}

}  // namespace

QCoro::Task<std::vector<Collection>> Cloud::getCollections(std::shared_ptr<const Account> account, bool deduplicate,
                                                           qint64 page) {
    // The numeric id goes into the listing's address.
    if (!account->numericId)
        throw toolkit::Error("The account has no numeric id");
    const std::string relation = linkRelation(config, QStringLiteral("assets"));
    const toolkit::Lifetime::Watch here = lifetime_.watch();
    std::vector<Collection> collections;
    // The whole listing or none: the analysis deletes what a listing leaves out.
    QSet<QString> ids;
    for (const qint64 first = page;; ++page) {
        // Counted from the starting page: starting at page 5, reaching page 105 raises before any
        // request for it.
        if (page - first == kMostPages)
            throw toolkit::Refusal(QStringLiteral("The cloud lists more than %1 pages of collections").arg(kMostPages));
        const QString address =
            config.cloudApiUrl + QStringLiteral("/v1/accounts/") + *account->numericId +
            QStringLiteral("/assets?share=my&q=type:waypoint&page=%1&limit=%2").arg(page).arg(kPageSize);
        const Json answer = co_await _get(address, *account);
        here.check();
        const std::optional<qint64> total = getJsonValue<qint64>(answer, {"total"});
        if (!total)
            throw toolkit::Error("A collections page of the cloud has no total");
        const Json& items = embeddedList(answer, relation, "collections");
        // The id count before this page, used to spot a page that adds no new id.
        const qsizetype known = ids.size();
        for (const Json& item : items) {
            if (std::optional<Collection> collection = Collection::fromJson(item)) {
                ids.insert(collection->id);
                collections.push_back(std::move(*collection));
            }
        }
        const bool more = (page + 1) * kPageSize < *total;
        // A page of repeats, or an empty one while more are announced: the rest
        // would never come.
        if (ids.size() == known && (more || !items.empty()))
            throw toolkit::Refusal(QStringLiteral("A collections page of the cloud brings no new collection"));
        if (!more)
            break;
    }
    // Names are compared in lower case and the first kept: of "Alps" and "alps", only "Alps"
    // stays.
    if (deduplicate) {
        QSet<QString> seen;
        std::erase_if(collections, [&seen](const Collection& collection) {
            const QString name = collection.name.toLower();
            if (seen.contains(name))
                return true;
            seen.insert(name);
            return false;
        });
    }
    co_return collections;
}

QCoro::Task<bool> Cloud::downloadCollection(Collection collection, std::shared_ptr<const Account> account,
                                            QString volumeRoot, QString relativePath) {
    const std::vector<CollectionFile> files = co_await _getFiles(collection, account);
    // A collection without any waypoint file downloads nothing.
    if (files.empty())
        co_return false;
    co_await _downloadFile(files.front(), account, std::move(volumeRoot), std::move(relativePath));
    co_return true;
}

QCoro::Task<std::vector<CollectionFile>> Cloud::_getFiles(Collection collection,
                                                          std::shared_ptr<const Account> account) {
    const QString address =
        config.cloudApiUrl + QStringLiteral("/v1/assets/") + segment(collection.id) + QStringLiteral("/files");
    const toolkit::Lifetime::Watch here = lifetime_.watch();
    const Json answer = co_await _get(address, *account);
    here.check();
    std::vector<CollectionFile> files;
    // Items that do not read and files that are not waypoint files are skipped.
    for (const Json& item : embeddedList(answer, linkRelation(config, QStringLiteral("files")), "files")) {
        std::optional<CollectionFile> file = CollectionFile::fromJson(item);
        if (file && file->isWaypointFile())
            files.push_back(std::move(*file));
    }
    co_return files;
}

QCoro::Task<> Cloud::_downloadFile(CollectionFile file, std::shared_ptr<const Account> account, QString volumeRoot,
                                   QString relativePath) {
    // Found by the account's token; it authorises the streamed request below.
    const auto client = _client(*account);
    if (!client)
        throw toolkit::Error("No cloud client for this access token");
    const QUrl address(config.cloudApiUrl + QStringLiteral("/v1/files/") + segment(file.id) + QStringLiteral("/data"));
    co_await downloadToVolume(client->authorized(identityRequest(address)), std::move(volumeRoot),
                              std::move(relativePath));
}

}  // namespace quenmar
