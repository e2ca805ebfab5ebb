#pragma once

#include <QString>
#include <optional>

#include "utils/device_info.h"

namespace quenmar {

// Recognises the devices of one family by the files at the root of a volume.
class DeviceDetector {
public:
    virtual ~DeviceDetector() = default;

    // The detector's name, for log lines.
    virtual QString tag() const = 0;
    // The model code and serial of the family's device on the volume at drive, or
    // null when the volume holds none.
    virtual std::optional<DeviceInfo> detect(const QString& drive) = 0;
};

}  // namespace quenmar
