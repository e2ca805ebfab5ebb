#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sim/device_model.h"
#include "sim/maker_content.h"

namespace quenmar::sim {

struct VolumeOptions {
    enum class Airports { None, Current, Old, Legacy };
    enum class Airspaces { None, Current, Old };
    enum class Installer { None, Partial, Complete };

    std::string model;  // a key of DeviceModel
    int serial = 0;
    std::optional<std::string> version{};  // installed software; a default older than the served one
    bool application = true;               // Tavri: 2577/mKivara.exe
    Airports airports = Airports::None;
    Airspaces airspaces = Airspaces::None;
    Installer installer = Installer::None;
    int flights = 2;
    std::optional<std::string> deviceKey{};  // default: DeviceIdentity::keyFor(model, serial)
    bool identity = true;
};

// Writes the folder of a device volume for any model, matched to what the
// simulator serves from the same content.
class VolumeMaker {
public:
    explicit VolumeMaker(MakerContent content = MakerContent::defaults());

    // Throws std::invalid_argument for an unknown model.
    void make(const VolumeOptions& options, const std::filesystem::path& root) const;

    // The archive an "old" airport state stands for.
    static std::string olderAirportArchive();

private:
    void writeIdentityFiles(const DeviceModel& model, const VolumeOptions& options,
                            const std::filesystem::path& root) const;
    void writeAirports(const VolumeOptions& options, const std::filesystem::path& root) const;
    void writeAirspaces(const DeviceModel& model, const VolumeOptions& options,
                        const std::filesystem::path& root) const;
    void writeInstaller(const DeviceModel& model, const VolumeOptions& options,
                        const std::filesystem::path& root) const;
    void writeFlights(const DeviceModel& model, const VolumeOptions& options, const std::filesystem::path& root) const;

    MakerContent content_;
};

}  // namespace quenmar::sim
