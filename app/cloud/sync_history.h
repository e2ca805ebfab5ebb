#pragma once

#include <QCoroTask>
#include <QString>

#include "utils/date_time.h"
#include "utils/json_utils.h"
#include "utils/ordered_map.h"

namespace quenmar {

struct Collection;

// The collection sync record "sync.json" beside the collection files on a device:
// for each file written, the cloud's update time of its collection when it was
// copied. It travels with the device.
class SyncHistory {
public:
    struct File {
        QString name;
        QString id;  // written as the empty text
        DateTime remote_updated_at;
        DateTime local_updated_at;
    };

    // Reads the record file through the volume's guarded door. Never fails: a
    // missing, unreadable or damaged file gives an empty or partly read record,
    // damaged when it did not read whole.
    static SyncHistory fromFile(const QString& path);
    // The entries up to the first that is not an object; an entry without both
    // times is dropped. Either makes the record damaged. json may be null.
    static SyncHistory fromJson(const ordered_json* json);

    // True when file exists, the record knows the file's name, and the collection
    // has an update time that is not after the recorded one.
    bool isUpToDate(const Collection& collection, const QString& file) const;
    // Records the file under its base name, replacing an entry of that name in place.
    const File& setAsDownloaded(const QString& path, DateTime remote, DateTime local);

    // Compact JSON: {"files": {name: {"id", "name", "remote_updated_at", "local_updated_at"}}}.
    ordered_json toJson() const;
    // Replaces the record file, inside the volume at volumeRoot, whole
    // (writeVolumeRecord), within the cap its reader enforces; a record read from a
    // damaged file keeps that file aside first. False when that fails (logged). The
    // record is taken as it stands at the call; it must outlive the task.
    QCoro::Task<bool> toFile(const QString& volumeRoot, const QString& relativePath);

    // By file name, in the order first written.
    OrderedMap<QString, File> files;
    // Read from a file that did not read whole; the next toFile keeps that file.
    bool damaged = false;
};

}  // namespace quenmar
