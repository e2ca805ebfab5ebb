#pragma once

#include <string>
#include <string_view>

namespace quenmar::sim {

// The cloud identity a device carries on its volume (docs/device-files.md). The
// credential is derived from the key, so the simulated cloud knows every pair
// that make-volume writes without sharing a file with it.
struct DeviceIdentity {
    static constexpr std::string_view keyFile = ".kivara/device_key.txt";
    static constexpr std::string_view credentialFile = ".kivara/device.cred";

    static std::string keyFor(std::string_view model, int serial);
    static std::string credentialFor(std::string_view key);
};

}  // namespace quenmar::sim
