/*
 * Reads and writes the upload record as nested JSON (accounts, then devices, then files), with
 * each file keeping its hash, size, and two times stored as day numbers. fromJson reads each level
 * through entriesAt, with one reader function per level, and stops at the first account that
 * fails, marking the history damaged. toJson rebuilds the same nesting. toFile serialises the
 * record, and when the text passes the cap it calls dropOldest, then serialises again before
 * handing the bytes to writeRecord. Each pass makes one DayNumbers, so the 1900 epoch is worked
 * out once per pass.
 */
#include "cloud/upload_history.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "cloud/flight.h"
#include "utils/record_file.h"

namespace quenmar {

namespace {

// 24 × 3600 × 10^6. A day number of 0.5 is 43 200 000 000 microseconds, twelve elapsed hours,
// after the epoch.
constexpr double kMicrosecondsPerDay = 86400000000.0;
// About 27 000 years either side of 1900: no file time lies further out.
constexpr double kMaxDays = 1e7;

// Day numbers against local midnight at the start of 1900, which the platform's
// local-time rules give once: they take a while, and a record holds hundreds of
// thousands of times.
class DayNumbers {
public:
    double of(const DateTime& time) const {
        // Days are fixed lengths of elapsed time, so the fraction counts time since the epoch, not
        // the local clock. Times before 1900 give negative numbers.
        return double(time.microsecondsSinceEpoch() - epoch_) / kMicrosecondsPerDay;
    }
    std::optional<DateTime> at(double days) const {
        // The check runs before multiplying, so days * kMicrosecondsPerDay stays within ±8.64e17,
        // well inside qint64 for llround. NaN, infinities and larger values give null.
        if (!std::isfinite(days) || std::abs(days) > kMaxDays)
            return std::nullopt;
        // llround: halves away from zero.
        return DateTime::fromMicrosecondsSinceEpoch(epoch_ + std::llround(days * kMicrosecondsPerDay));
    }

private:
    // Worked out when the DayNumbers is built. Callers that loop build one and pass it down.
    qint64 epoch_ = DateTime::local(1900, 1, 1).microsecondsSinceEpoch();
};

// json's object member key; null when it is not an object.
const ordered_json* objectAt(const ordered_json& json, const char* key) {
    const ordered_json* member = jsonMember(json, {key});
    // Arrays, strings and null members count as missing.
    return member && member->is_object() ? member : nullptr;
}

std::optional<UploadHistory::FileEntry> fileFromJson(const ordered_json& json, const DayNumbers& days) {
    const std::optional<QString> hash = parse<QString>(json, "hash");
    const std::optional<qint64> size = parse<qint64>(json, "size");
    const std::optional<double> changedDays = parse<double>(json, "changed");
    const std::optional<double> uploadedDays = parse<double>(json, "uploaded");
    // All four members must parse. One missing or mistyped member makes the entry null, which
    // fails its device, its account and the rest of fromJson.
    if (!hash || !size || !changedDays || !uploadedDays)
        return std::nullopt;
    const std::optional<DateTime> changed = days.at(*changedDays);
    const std::optional<DateTime> uploaded = days.at(*uploadedDays);
    // A day number outside ±kMaxDays fails the entry here too.
    if (!changed || !uploaded)
        return std::nullopt;
    return UploadHistory::FileEntry{*hash, *size, *changed, *uploaded};
}

// The entries of json's object member key, each read by readEntry; null when the member is not an
// object or one of its entries is unreadable.
template <typename Entry, typename Read>
std::optional<OrderedMap<QString, Entry>> entriesAt(const ordered_json& json, const char* key, const Read& readEntry) {
    const ordered_json* object = objectAt(json, key);
    if (!object)
        return std::nullopt;
    OrderedMap<QString, Entry> entries;
    // A single unreadable entry discards the whole map, not just that entry.
    for (const auto& [name, value] : object->items()) {
        std::optional<Entry> entry = readEntry(value);
        if (!entry)
            return std::nullopt;
        // insert_or_assign keeps the object's order, and a repeated name keeps its last value.
        entries.insert_or_assign(QString::fromStdString(name), std::move(*entry));
    }
    return entries;
}

std::optional<UploadHistory::DeviceEntry> deviceFromJson(const ordered_json& json, const DayNumbers& days) {
    auto files = entriesAt<UploadHistory::FileEntry>(
        json, "files", [&](const ordered_json& file) { return fileFromJson(file, days); });
    if (!files)
        return std::nullopt;
    return UploadHistory::DeviceEntry{std::move(*files)};
}

std::optional<UploadHistory::AccountEntry> accountFromJson(const ordered_json& json, const DayNumbers& days) {
    auto devices = entriesAt<UploadHistory::DeviceEntry>(
        json, "devices", [&](const ordered_json& device) { return deviceFromJson(device, days); });
    if (!devices)
        return std::nullopt;
    return UploadHistory::AccountEntry{std::move(*devices)};
}

ordered_json fileToJson(const UploadHistory::FileEntry& file, const DayNumbers& days) {
    // Day numbers stay floating-point: a whole day is written 1.0.
    return {
        {"hash", file.hash},
        {"size", file.size},
        {"changed", days.of(file.changed)},
        {"uploaded", days.of(file.uploaded)},
    };
}

// What the member of a flight takes in the file at least, its comma aside.
qint64 memberBytes(const QString& name, const UploadHistory::FileEntry& file, const DayNumbers& days) {
    // The dumped name (quotes and escapes included), one byte for the colon, and the compact
    // object. A name "a.fly" counts 7 bytes plus the object.
    return qint64(ordered_json(name.toStdString()).dump().size() + 1 + fileToJson(file, days).dump().size());
}

}  // namespace

// Each call builds a DayNumbers, so it works out the epoch again.
double toDayNumber(const DateTime& time) { return DayNumbers().of(time); }

std::optional<DateTime> fromDayNumber(double days) { return DayNumbers().at(days); }

UploadHistory UploadHistory::fromFile(const QString& path) {
    return readRecord<UploadHistory>(path, record_caps::uploadHistory);
}

UploadHistory UploadHistory::fromJson(const ordered_json* json) {
    UploadHistory history;
    // A null json gives an empty history that is not marked damaged.
    if (!json)
        return history;
    const ordered_json* accounts = objectAt(*json, "accounts");
    // A root without an "accounts" object gives no accounts and is marked damaged.
    history.damaged = !accounts;
    if (!accounts)
        return history;
    const DayNumbers days;
    for (const auto& [id, value] : accounts->items()) {
        std::optional<AccountEntry> account = accountFromJson(value, days);
        // Accounts read before this one are kept. Later ones are not read, even when they are
        // readable.
        if (!account) {
            history.damaged = true;
            break;
        }
        history.accounts.insert_or_assign(QString::fromStdString(id), std::move(*account));
    }
    return history;
}

bool UploadHistory::isUploaded(const QString& filename, const std::optional<QString>& accountId,
                               const QString& deviceKey) const {
    // A null accountId never matches an entry.
    const AccountEntry* accountEntry = accountId ? accounts.lookup(*accountId) : nullptr;
    const DeviceEntry* deviceEntry = accountEntry ? accountEntry->devices.lookup(deviceKey) : nullptr;
    // Only the name is checked. Hash, size and times are not compared.
    return deviceEntry && deviceEntry->files.contains(filename);
}

void UploadHistory::setAsUploaded(const Flight& flight, const std::optional<QString>& accountId,
                                  const QString& deviceKey) {
    const std::optional<QString> hash = flight.hash();
    // With no hash or no account id, nothing is recorded and the record is left unchanged.
    if (!hash || !accountId)
        return;
    // operator[] creates the account and the device when they are absent.
    DeviceEntry& deviceEntry = accounts[*accountId].devices[deviceKey];
    deviceEntry.files.insert_or_assign(flight.filename,
                                       FileEntry{*hash, flight.content->size(), flight.modified, DateTime::now()});
}

ordered_json UploadHistory::toJson() const {
    const DayNumbers days;
    // Built as an object, so an empty history writes {"accounts":{}}.
    ordered_json accountsJson = ordered_json::object();
    for (const auto& [id, account] : accounts) {
        ordered_json devicesJson = ordered_json::object();
        for (const auto& [key, device] : account.devices) {
            ordered_json filesJson = ordered_json::object();
            for (const auto& [name, file] : device.files)
                filesJson[name.toStdString()] = fileToJson(file, days);
            devicesJson[key.toStdString()] = {{"files", std::move(filesJson)}};
        }
        accountsJson[id.toStdString()] = {{"devices", std::move(devicesJson)}};
    }
    return {{"accounts", std::move(accountsJson)}};
}

QStringList UploadHistory::toFile(const QString& path, const std::set<DeviceId>& kept) {
    constexpr qint64 cap = record_caps::uploadHistory;
    QStringList notes;
    QByteArray bytes = QByteArray::fromStdString(toJson().dump());
    if (bytes.size() > cap) {
        // When nothing can be dropped, the oversized bytes go to writeRecord unchanged.
        if (const std::size_t dropped = dropOldest(bytes.size() - cap, kept)) {
            notes.append(QStringLiteral("%1 would pass its cap of %2: dropped the %3 oldest flights of "
                                        "other devices")
                             .arg(QFileInfo(path).fileName(), capText(cap))
                             .arg(dropped));
            // Serialised again, since entries were removed.
            bytes = QByteArray::fromStdString(toJson().dump());
        }
    }
    notes += writeRecord(localRecord(path, cap), bytes, damaged);
    // Reached only when writeRecord returns, so a write that raises leaves damaged set.
    damaged = false;
    return notes;
}

std::size_t UploadHistory::dropOldest(qint64 excess, const std::set<DeviceId>& kept) {
    struct Candidate {
        const FileEntry* file;
        qint64 bytes;
    };
    const DayNumbers days;
    std::vector<Candidate> candidates;
    for (const auto& [id, account] : accounts) {
        for (const auto& [key, device] : account.devices) {
            // Devices in kept never lose flights, whatever their age.
            if (kept.contains({id, key}))
                continue;
            // These pointers stay valid until the rebuild, since the maps are not touched before
            // then.
            for (const auto& [name, file] : device.files)
                candidates.push_back({&file, memberBytes(name, file, days)});
        }
    }
    // stable_sort keeps the record's order among equal upload times, so the entry listed first
    // goes first.
    std::ranges::stable_sort(
        candidates, [](const Candidate& a, const Candidate& b) { return a.file->uploaded.isBefore(b.file->uploaded); });
    std::unordered_set<const FileEntry*> dropped;
    for (const Candidate& candidate : candidates) {
        if (excess <= 0)
            break;
        dropped.insert(candidate.file);
        // Counting down by each entry's estimate. With an excess of 150 and candidates of 100 and
        // 80 bytes, both go and excess ends at -30.
        excess -= candidate.bytes;
    }
    // With nothing dropped, the maps are left as they were.
    if (dropped.empty())
        return 0;
    // Rebuilt rather than erased from: each erase renumbers the map's index.
    OrderedMap<QString, AccountEntry> remaining;
    for (auto& [id, account] : accounts) {
        OrderedMap<QString, DeviceEntry> devices;
        for (auto& [key, device] : account.devices) {
            OrderedMap<QString, FileEntry> files;
            for (auto& [name, file] : device.files) {
                // Matched by address, taken from these same entries before anything is moved.
                if (!dropped.contains(&file))
                    files.insert_or_assign(std::move(name), std::move(file));
            }
            // Devices left empty by the drop are removed, so no empty objects remain in the
            // record.
            if (!files.empty())
                devices.insert_or_assign(std::move(key), DeviceEntry{std::move(files)});
        }
        // Accounts whose devices all went are removed the same way.
        if (!devices.empty())
            remaining.insert_or_assign(std::move(id), AccountEntry{std::move(devices)});
    }
    accounts = std::move(remaining);
    return dropped.size();
}

}  // namespace quenmar
