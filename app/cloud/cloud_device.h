#pragma once

#include <QString>
#include <optional>

#include "cloud/device_credential.h"

namespace quenmar {

// What the cloud client reads of a device: the key the service knows it by and the
// credential it signs in with, each absent when the volume holds none. The engine's
// device implements it, so the client needs nothing more of the engine.
class CloudDevice {
public:
    virtual const std::optional<QString>& cloudKey() const = 0;
    virtual const std::optional<DeviceCredential>& cloudCredential() const = 0;

protected:
    ~CloudDevice() = default;
};

}  // namespace quenmar
