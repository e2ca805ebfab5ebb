#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace quenmar {

class AirportUpdateItem;
class AirportUpdater;
class AirspaceUpdateItem;
class AirspaceUpdater;
class AssetManager;
class BrandUpdateItem;
class Device;
class SoftwareUpdateItem;
class SoftwareUpdater;

// The "General" panel of the main page: the rows of the device's own content and
// the EJECT row, whose whole box is a click area.
class GeneralPanel : public QWidget {
public:
    struct Params {
        std::shared_ptr<Device> device{};
        bool airspace = false;
        bool airport = false;
        // The EJECT row's line, which says whether updates are running.
        QString ejectText{};
        std::function<void()> onEject{};
    };

    GeneralPanel(SoftwareUpdater& softwareUpdater, AirspaceUpdater& airspaceUpdater, AirportUpdater& airportUpdater,
                 const AssetManager& assets, QWidget* parent = nullptr);

    void configure(const Params& params);

    SoftwareUpdateItem* softwareRow() const { return software_; }
    AirspaceUpdateItem* airspaceRow() const { return airspace_; }
    AirportUpdateItem* airportRow() const { return airport_; }
    BrandUpdateItem* ejectRow() const { return eject_; }

private:
    const AssetManager& assets_;
    SoftwareUpdateItem* software_;
    AirspaceUpdateItem* airspace_;
    AirportUpdateItem* airport_;
    BrandUpdateItem* eject_;
};

}  // namespace quenmar
