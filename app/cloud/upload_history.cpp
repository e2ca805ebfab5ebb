#include "cloud/upload_history.h"

#include <cmath>

#include "cloud/account.h"
#include "cloud/cloud_device.h"
#include "cloud/flight.h"
#include "utils/json_reader.h"
#include "utils/record_file.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

constexpr double kMicrosecondsPerDay = 86400000000.0;
// About 27 000 years either side of 1900: no file time lies further out.
constexpr double kMaxDays = 1e7;

qint64 localEpoch1900() { return DateTime::local(1900, 1, 1).microsecondsSinceEpoch(); }

// json's object member key; null when it is not an object.
const ordered_json* objectAt(const ordered_json& json, const char* key) {
    const ordered_json* member = jsonMember(json, {key});
    return member && member->is_object() ? member : nullptr;
}

std::optional<UploadHistory::FileEntry> fileFromJson(const ordered_json& json) {
    const std::optional<QString> hash = parse<QString>(json, "hash");
    const std::optional<qint64> size = parse<qint64>(json, "size");
    const std::optional<double> changedDays = parse<double>(json, "changed");
    const std::optional<double> uploadedDays = parse<double>(json, "uploaded");
    if (!hash || !size || !changedDays || !uploadedDays)
        return std::nullopt;
    const std::optional<DateTime> changed = fromDayNumber(*changedDays);
    const std::optional<DateTime> uploaded = fromDayNumber(*uploadedDays);
    if (!changed || !uploaded)
        return std::nullopt;
    return UploadHistory::FileEntry{*hash, *size, *changed, *uploaded};
}

// The entries of json's object member key, each read by readEntry; null when the member is not an
// object or one of its entries is unreadable.
template <typename Entry>
std::optional<OrderedMap<QString, Entry>> entriesAt(const ordered_json& json, const char* key,
                                                    std::optional<Entry> (*readEntry)(const ordered_json&)) {
    const ordered_json* object = objectAt(json, key);
    if (!object)
        return std::nullopt;
    OrderedMap<QString, Entry> entries;
    for (const auto& [name, value] : object->items()) {
        std::optional<Entry> entry = readEntry(value);
        if (!entry)
            return std::nullopt;
        entries.insert_or_assign(QString::fromStdString(name), std::move(*entry));
    }
    return entries;
}

std::optional<UploadHistory::DeviceEntry> deviceFromJson(const ordered_json& json) {
    std::optional<OrderedMap<QString, UploadHistory::FileEntry>> files = entriesAt(json, "files", fileFromJson);
    if (!files)
        return std::nullopt;
    return UploadHistory::DeviceEntry{std::move(*files)};
}

std::optional<UploadHistory::AccountEntry> accountFromJson(const ordered_json& json) {
    std::optional<OrderedMap<QString, UploadHistory::DeviceEntry>> devices = entriesAt(json, "devices", deviceFromJson);
    if (!devices)
        return std::nullopt;
    return UploadHistory::AccountEntry{std::move(*devices)};
}

}  // namespace

double toDayNumber(const DateTime& time) {
    return double(time.microsecondsSinceEpoch() - localEpoch1900()) / kMicrosecondsPerDay;
}

std::optional<DateTime> fromDayNumber(double days) {
    if (!std::isfinite(days) || std::abs(days) > kMaxDays)
        return std::nullopt;
    // llround: halves away from zero.
    return DateTime::fromMicrosecondsSinceEpoch(localEpoch1900() + std::llround(days * kMicrosecondsPerDay));
}

UploadHistory UploadHistory::fromFile(const QString& path) {
    const VolumeFileContent content = readVolumeFile(path, record_caps::uploadHistory);
    if (content.status != VolumeFileContent::Status::read)
        return {};
    const std::optional<ordered_json> json = readJson(content.bytes);
    if (!json || !json->is_object())
        return {};
    return fromJson(&*json);
}

UploadHistory UploadHistory::fromJson(const ordered_json* json) {
    UploadHistory history;
    const ordered_json* accounts = json ? objectAt(*json, "accounts") : nullptr;
    if (!accounts)
        return history;
    for (const auto& [id, value] : accounts->items()) {
        std::optional<AccountEntry> account = accountFromJson(value);
        if (!account)
            break;
        history.accounts.insert_or_assign(QString::fromStdString(id), std::move(*account));
    }
    return history;
}

bool UploadHistory::isUploaded(const Flight& flight, const Account& account, const CloudDevice& device) const {
    const AccountEntry* accountEntry = account.numericId ? accounts.lookup(*account.numericId) : nullptr;
    const DeviceEntry* deviceEntry =
        accountEntry ? accountEntry->devices.lookup(device.cloudKey().value_or(QString())) : nullptr;
    return deviceEntry && deviceEntry->files.contains(flight.filename);
}

void UploadHistory::setAsUploaded(const Flight& flight, const Account& account, const CloudDevice& device) {
    setAsUploaded(flight, account.numericId, device.cloudKey().value_or(QString()));
}

void UploadHistory::setAsUploaded(const Flight& flight, const std::optional<QString>& accountId,
                                  const QString& deviceKey) {
    const std::optional<QString> hash = flight.hash();
    if (!hash || !accountId)
        return;
    DeviceEntry& deviceEntry = accounts[*accountId].devices[deviceKey];
    deviceEntry.files.insert_or_assign(flight.filename,
                                       FileEntry{*hash, flight.content->size(), flight.modified, DateTime::now()});
}

ordered_json UploadHistory::toJson() const {
    ordered_json accountsJson = ordered_json::object();
    for (const auto& [id, account] : accounts) {
        ordered_json devicesJson = ordered_json::object();
        for (const auto& [key, device] : account.devices) {
            ordered_json filesJson = ordered_json::object();
            for (const auto& [name, file] : device.files) {
                // Day numbers stay floating-point: a whole day is written 1.0.
                filesJson[name.toStdString()] = {
                    {"hash", file.hash},
                    {"size", file.size},
                    {"changed", toDayNumber(file.changed)},
                    {"uploaded", toDayNumber(file.uploaded)},
                };
            }
            devicesJson[key.toStdString()] = {{"files", std::move(filesJson)}};
        }
        accountsJson[id.toStdString()] = {{"devices", std::move(devicesJson)}};
    }
    return {{"accounts", std::move(accountsJson)}};
}

void UploadHistory::toFile(const QString& path) const {
    writeRecordFile(path, QByteArray::fromStdString(toJson().dump()));
}

}  // namespace quenmar
