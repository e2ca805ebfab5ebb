/*
 * Binds one update row kind to a device and an updater. refresh asks the device for its update
 * object of this updater and turns the kind's tests into a status text, icon or progress, and the
 * button's action. press reads the update again when clicked and starts either its cancel or the
 * updater's update of the device. The kind, updater and assets are held by reference and must
 * outlive the row.
 */
#include "updater/ui/widgets/update_item.h"

#include "toolkit/error_zone.h"
#include "updater/devices/device.h"
#include "updater/ui/asset_manager.h"
#include "updater/updaters/device_update.h"
#include "updater/updaters/updater.h"

namespace quenmar {

UpdateItem::UpdateItem(const UpdateRowKind& kind, std::shared_ptr<Device> device, Updater& updater,
                       const AssetManager& assets, QWidget* parent)
    : BrandUpdateItem(parent), kind_(kind), device_(std::move(device)), updater_(updater), assets_(assets) {
    refresh();
}

void UpdateItem::setDevice(std::shared_ptr<Device> device) {
    device_ = std::move(device);
    refresh();
}

void UpdateItem::refresh() {
    Params params{.title = kind_.title};
    const std::shared_ptr<DeviceUpdate> update = device_ ? device_->getUpdate(updater_) : nullptr;
    // The cases go in order: no device or update, then a wait for restart, then running, offer or
    // done.
    if (!update) {
        params.status = {QStringLiteral("waiting for update"), assets_.iconProgress, std::nullopt};
    } else if (kind_.awaitsReboot && kind_.awaitsReboot(*update)) {
        params.status = {QStringLiteral("up-to-date - please reboot your device"), assets_.iconCheckmark, std::nullopt};
    } else {
        const bool work = kind_.workRemains(*update);
        const std::optional<double> progress = update->progress.value();
        // Progress 0.4 with work left shows the upload or download icon and the bar; with no work
        // left, only a kind with progressOutlivesWork keeps the bar.
        if (progress && (work || kind_.progressOutlivesWork))
            params.status = {std::nullopt, kind_.uploads ? assets_.iconUpload : assets_.iconDownload, progress};
        else if (work)
            params.status = {kind_.offer(*update), assets_.iconExclamation, std::nullopt};
        else
            params.status = {QStringLiteral("up-to-date"), assets_.iconCheckmark, std::nullopt};
        // The button exists only while work remains, including during a run, where it cancels.
        if (work)
            params.onPressed = [this] { press(); };
    }
    configure(params);
}

void UpdateItem::press() {
    // A local copy keeps the device alive through the call even if setDevice replaces it.
    const std::shared_ptr<Device> device = device_;
    const std::shared_ptr<DeviceUpdate> update = device ? device->getUpdate(updater_) : nullptr;
    if (!update)
        return;
    // The cancel goes on after the click; nothing else may hold the update by then.
    // A run between two of its steps (a map run after a cancelled map) is running too.
    if (update->progress.value() || update->isRunning())
        toolkit::spawn(update, update->cancel());
    else
        toolkit::spawn(updater_.weak_from_this().lock(), updater_.update(device));
}

}  // namespace quenmar
