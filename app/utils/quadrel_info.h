#pragma once

#include <QString>
#include <optional>

namespace quenmar {

// Reads the description file "system/deviceInfo.fcf" of a Quadrel volume.
class QuadrelInfo {
public:
    std::optional<double> firmwareVersion;
    std::optional<qint64> serial;

    // True when both the firmware version and the serial were read. A missing or
    // empty file gives false; an unreadable or malformed one raises.
    bool load(const QString& path);
};

}  // namespace quenmar
