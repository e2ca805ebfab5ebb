#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <utility>

#include "utils/date_time.h"
#include "utils/json_utils.h"
#include "utils/ordered_map.h"

namespace quenmar {

class Flight;

// Days since local midnight at the start of 1 January 1900, the fraction carrying
// the time of day; local time follows the platform's time-zone rules.
double toDayNumber(const DateTime& time);
// Rounded to the microsecond; null for a number too far from 1900 to be a time.
std::optional<DateTime> fromDayNumber(double days);

// The record "Hist.json" of the flights uploaded, per account and device, kept in
// the application's folder, so that a flight is uploaded only once.
class UploadHistory {
public:
    struct FileEntry {
        QString hash;
        qint64 size = 0;
        DateTime changed;
        DateTime uploaded;
    };
    struct DeviceEntry {
        OrderedMap<QString, FileEntry> files;  // by flight file name
    };
    struct AccountEntry {
        OrderedMap<QString, DeviceEntry> devices;  // by device key
    };

    // A device's place in the record: the account's numeric id and the device key.
    using DeviceId = std::pair<QString, QString>;

    // Never fails: a missing, unreadable (a link, no regular file, over its cap) or
    // damaged record gives an empty or partly read one, damaged when it did not read whole.
    static UploadHistory fromFile(const QString& path);
    // The accounts read whole before the first error, which makes the record
    // damaged; json may be null.
    static UploadHistory fromJson(const ordered_json* json);

    // Whether the flight's name is recorded under the account's numeric id and the
    // device's cloud key.
    bool isUploaded(const QString& filename, const std::optional<QString>& accountId, const QString& deviceKey) const;
    // Records the flight (with its content) under the account's numeric id and the
    // device's cloud key, replacing an entry of that name in place. A flight without
    // content, or an account without a numeric id, has nothing to record under.
    void setAsUploaded(const Flight& flight, const std::optional<QString>& accountId, const QString& deviceKey);

    ordered_json toJson() const;
    // Replaces the record whole through a temporary file, within the cap its reader
    // enforces: past it, the oldest flights of the devices other than kept are
    // dropped until it fits. A record read from a damaged file sets that file aside
    // first. Gives the lines for the log of either, which it leaves to the caller: it
    // may run off the loop. Raises when it cannot write, or the record does not fit.
    QStringList toFile(const QString& path, const std::set<DeviceId>& kept = {});

    // By numeric account id.
    OrderedMap<QString, AccountEntry> accounts;
    // Read from a file that did not read whole; the next toFile keeps that file.
    bool damaged = false;

private:
    // Drops the oldest flights of the devices other than kept until at least excess
    // bytes of the record are gone, or none is left; how many went.
    std::size_t dropOldest(qint64 excess, const std::set<DeviceId>& kept);
};

}  // namespace quenmar
