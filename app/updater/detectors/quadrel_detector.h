#pragma once

#include "utils/device_detector.h"

namespace quenmar {

// Recognises a Quadrel by its "system/deviceInfo.fcf". A damaged file raises, so
// the device manager logs it.
class QuadrelDetector : public DeviceDetector {
public:
    QString tag() const override;
    std::optional<DeviceInfo> detect(const QString& drive) override;
};

}  // namespace quenmar
