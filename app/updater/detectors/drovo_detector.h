#pragma once

#include "utils/device_detector.h"

namespace quenmar {

// Recognises a Drovo by its "info.txt"; the serial comes from the first settings
// file ("drq*.xml") at the volume root. A damaged file means no Drovo.
class DrovoDetector : public DeviceDetector {
public:
    QString tag() const override;
    std::optional<DeviceInfo> detect(const QString& drive) override;
};

}  // namespace quenmar
