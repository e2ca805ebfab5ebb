#pragma once

#include <QtGlobal>
#include <optional>

namespace quenmar {

// What a detector read from a recognised volume.
struct DeviceInfo {
    // The model's type code.
    int type = 0;
    // The serial number, when the device reports one.
    std::optional<qint64> serial;
};

}  // namespace quenmar
