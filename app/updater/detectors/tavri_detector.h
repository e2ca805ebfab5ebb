#pragma once

#include <memory>

#include "utils/device_detector.h"
#include "utils/tavri_info_interface.h"

namespace quenmar {

// Recognises a Tavri by its device info file "TAVRI.nav" at the volume root.
class TavriDetector : public DeviceDetector {
public:
    // Every detection loads into this one record (the restore writes through it too).
    explicit TavriDetector(std::shared_ptr<TavriInfoInterface> tavriInfo);

    QString tag() const override;
    std::optional<DeviceInfo> detect(const QString& drive) override;

private:
    std::shared_ptr<TavriInfoInterface> tavriInfo_;
};

}  // namespace quenmar
