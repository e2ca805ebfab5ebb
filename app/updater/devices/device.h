#pragma once

#include <QHashFunctions>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/cloud_device.h"
#include "updater/devices/device_type.h"

namespace quenmar {

class DeviceDetector;
class DeviceUpdate;
class Updater;

// One identified device volume. Its root path is its identity; it owns the update
// objects that the updaters attach to it, one per updater tag.
class Device final : public std::enable_shared_from_this<Device>, public CloudDevice {
public:
    // Identifies the volume at drive with the first detector, in list order, that
    // reports a known model; null when none does. A detector's error propagates.
    static std::shared_ptr<Device> fromDrive(const QString& drive,
                                             const std::vector<std::shared_ptr<DeviceDetector>>& detectors);

    // A device of the given model at rootPath; the cloud key and credential are read
    // from the volume now.
    static std::shared_ptr<Device> create(const DeviceType& type, const QString& rootPath,
                                          std::optional<QString> serialNumber);

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceType& type;
    const QString rootPath;
    // Decimal text; absent when the detector reported no serial.
    const std::optional<QString> serialNumber;
    const std::optional<QString> deviceKey;
    const std::optional<DeviceCredential> deviceCredential;

    const std::optional<QString>& cloudKey() const override { return deviceKey; }
    const std::optional<DeviceCredential>& cloudCredential() const override { return deviceCredential; }

    // Called whenever an update is attached or an attached update changes.
    std::function<void()> onChange;

    // The serial is known and is not "0".
    bool isUpdateable() const;

    const std::map<QString, std::shared_ptr<DeviceUpdate>>& updates() const { return updates_; }
    std::shared_ptr<DeviceUpdate> getUpdate(const Updater& updater) const;
    // Stores update under its tag (replacing an earlier one), chains its change
    // callback to onChange and calls onChange once.
    void setUpdate(std::shared_ptr<DeviceUpdate> update);

    bool operator==(const Device& other) const { return rootPath == other.rootPath; }

private:
    Device(const DeviceType& type, const QString& rootPath, std::optional<QString> serialNumber);

    std::map<QString, std::shared_ptr<DeviceUpdate>> updates_;
};

inline size_t qHash(const Device& device, size_t seed = 0) { return ::qHash(device.rootPath, seed); }

}  // namespace quenmar

template <>
struct std::hash<quenmar::Device> {
    size_t operator()(const quenmar::Device& device) const noexcept { return ::qHash(device.rootPath); }
};
