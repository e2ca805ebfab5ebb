#include "cloud/sync_history.h"

#include <QFileInfo>

#include "cloud/collection.h"
#include "utils/json_reader.h"
#include "utils/volume_file.h"
#include "utils/volume_writer.h"

namespace quenmar {

SyncHistory SyncHistory::fromFile(const QString& path) {
    const VolumeFileContent read = readVolumeFile(path, volume_caps::record);
    if (read.status != VolumeFileContent::Status::read)
        return {};
    const std::optional<ordered_json> json = readJson(read.bytes);
    if (!json || !json->is_object())
        return {};
    return fromJson(&*json);
}

SyncHistory SyncHistory::fromJson(const ordered_json* json) {
    SyncHistory history;
    const ordered_json* files = json ? jsonMember(*json, {"files"}) : nullptr;
    if (!files || !files->is_object())
        return history;
    for (const auto& [name, entry] : files->items()) {
        if (!entry.is_object())
            break;
        const std::optional<DateTime> remote = parse<DateTime>(entry, "remote_updated_at");
        const std::optional<DateTime> local = parse<DateTime>(entry, "local_updated_at");
        // Neither compared nor written without both.
        if (!remote || !local)
            continue;
        const QString key = QString::fromStdString(name);
        history.files.insert_or_assign(key,
                                       File{key, parse<QString>(entry, "id").value_or(QString()), *remote, *local});
    }
    return history;
}

bool SyncHistory::isUpToDate(const Collection& collection, const QString& file) const {
    if (!QFileInfo::exists(file))
        return false;
    const File* entry = files.lookup(QFileInfo(file).fileName());
    return entry && collection.updatedAt && !collection.updatedAt->isAfter(entry->remote_updated_at);
}

const SyncHistory::File& SyncHistory::setAsDownloaded(const QString& path, DateTime remote, DateTime local) {
    const QString key = QFileInfo(path).fileName();
    files.insert_or_assign(key, File{key, QString(), remote, local});
    return *files.lookup(key);
}

ordered_json SyncHistory::toJson() const {
    ordered_json entries = ordered_json::object();
    for (const auto& [name, file] : files) {
        entries[name.toStdString()] = {
            {"id", file.id},
            {"name", file.name},
            {"remote_updated_at", file.remote_updated_at.toIsoString()},
            {"local_updated_at", file.local_updated_at.toIsoString()},
        };
    }
    return {{"files", std::move(entries)}};
}

QCoro::Task<bool> SyncHistory::toFile(const QString& volumeRoot, const QString& relativePath) const {
    return writeVolumeFile(volumeRoot, relativePath, QByteArray::fromStdString(toJson().dump()));
}

}  // namespace quenmar
