/*
 * Keeps, for each collection file on the device, the cloud and local update times of its last
 * copy. The times are read from and written to the "files" object of a JSON record. A record whose
 * stored file did not read whole is marked damaged, so the next write keeps that file aside.
 */
#include "cloud/sync_history.h"

#include <QFileInfo>

#include "cloud/collection.h"
#include "utils/record_file.h"
#include "utils/volume_file.h"
#include "utils/volume_writer.h"

namespace quenmar {

SyncHistory SyncHistory::fromFile(const QString& path) { return readRecord<SyncHistory>(path, volume_caps::record); }

SyncHistory SyncHistory::fromJson(const ordered_json* json) {
    SyncHistory history;
    // Null json gives an empty record that is not damaged.
    if (!json)
        return history;
    const ordered_json* files = jsonMember(*json, {"files"});
    // A document without an object "files" gives an empty, damaged record.
    history.damaged = !files || !files->is_object();
    if (history.damaged)
        return history;
    for (const auto& [name, entry] : files->items()) {
        // A non-object entry stops the loop, so later entries are lost, while an entry missing a
        // time skips only itself.
        if (!entry.is_object()) {
            history.damaged = true;
            break;
        }
        const std::optional<DateTime> remote = parse<DateTime>(entry, "remote_updated_at");
        const std::optional<DateTime> local = parse<DateTime>(entry, "local_updated_at");
        // Neither compared nor written without both.
        if (!remote || !local) {
            history.damaged = true;
            continue;
        }
        const QString key = QString::fromStdString(name);
        // A repeated name replaces the earlier entry, and a missing "id" becomes the empty text.
        history.files.insert_or_assign(key,
                                       File{key, parse<QString>(entry, "id").value_or(QString()), *remote, *local});
    }
    return history;
}

bool SyncHistory::isUpToDate(const Collection& collection, const QString& file) const {
    if (!QFileInfo::exists(file))
        return false;
    const File* entry = files.lookup(QFileInfo(file).fileName());
    // Equal times count as current: a collection updated at 10:00 against a recorded 10:00 is up
    // to date, but one updated at 10:01 is not. A collection without an update time never is.
    return entry && collection.updatedAt && !collection.updatedAt->isAfter(entry->remote_updated_at);
}

const SyncHistory::File& SyncHistory::setAsDownloaded(const QString& path, DateTime remote, DateTime local) {
    const QString key = QFileInfo(path).fileName();
    // Each download resets the id to the empty text.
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

QCoro::Task<bool> SyncHistory::toFile(const QString& volumeRoot, const QString& relativePath) {
    auto writing = writeVolumeRecord(volumeRoot, relativePath, QByteArray::fromStdString(toJson().dump()),
                                     volume_caps::record, damaged);
    const bool written = co_await std::move(writing);
    // One that was not written still has the damaged file to keep aside.
    if (written)
        damaged = false;
    co_return written;
}

}  // namespace quenmar
