#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "updater/ui/widgets/brand_update_item.h"

namespace quenmar {

class AssetManager;
class Device;
class DeviceUpdate;
class Updater;

// What one kind of update row says about its update object. The tests get the
// object of the row's own update class; any other object counts as "no".
struct UpdateRowKind {
    using Test = std::function<bool(const DeviceUpdate& update)>;
    using Text = std::function<QString(const DeviceUpdate& update)>;

    QString title;
    Test workRemains;
    Text offer;
    // A finished job that needs nothing but the device's restart (the firmware).
    Test awaitsReboot{};
    // The running state shows while there is progress, also once the work test no
    // longer holds (the firmware); otherwise that state reads "up-to-date".
    bool progressOutlivesWork = false;
    bool uploads = false;
};

// One row of the update row family: it reads the device's update object of its
// updater at every refresh and shows waiting, up-to-date, the offer or the running
// job, with a button while work remains. The button reads the update when it is
// clicked: idle, it starts the updater's update of the device; with a progress or a
// run in hand, the update's cancel; neither is awaited.
class UpdateItem : public BrandUpdateItem {
public:
    UpdateItem(const UpdateRowKind& kind, std::shared_ptr<Device> device, Updater& updater, const AssetManager& assets,
               QWidget* parent = nullptr);

    // Shows another device (the page keeps its rows when the selection changes).
    void setDevice(std::shared_ptr<Device> device);
    const std::shared_ptr<Device>& device() const { return device_; }
    // Reads the update object again and shows what it holds.
    void refresh();

private:
    void press();

    const UpdateRowKind& kind_;
    std::shared_ptr<Device> device_;
    Updater& updater_;
    const AssetManager& assets_;
};

}  // namespace quenmar
