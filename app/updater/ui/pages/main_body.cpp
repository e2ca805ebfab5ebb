/*
 * Lays out page main's body as a column: a stretch, the device card, a fixed-height gap, the panel
 * row and another stretch. rebuild refreshes it from MainPageState's selected device. It relays
 * the column only when a device appears or goes, and with a device it configures the General panel
 * and, for an updateable device, the cloud panel. The card's help link opens the store's help
 * address through the platform.
 */
#include "updater/ui/pages/main_body.h"

#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "toolkit/platform.h"
#include "updater/devices/device.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/pages/device_card.h"
#include "updater/ui/pages/general_panel.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/widgets/cloud_panel.h"
#include "updater/uri_store.h"

namespace quenmar {

namespace {
// Shown when there is no device, or when its type's picture cannot be found.
const QString unknownDevicePicture = QStringLiteral("assets/device_unknown.png");
}

MainBody::MainBody(MainPageState& state, QWidget* parent)
    : PagePart(parent),
      state_(state),
      gap_(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed)),
      card_(new DeviceCard([&state] { toolkit::Platform::current().openUrl(QUrl(state.uriStore.helpInfo)); })),
      panels_(new QWidget()),
      general_(
          new GeneralPanel(state.softwareUpdater, state.airspaceUpdater, state.airportUpdater, state.assetManager)),
      cloud_(new CloudPanel()),
      emptyHalf_(new QWidget()) {
    panelRow_ = new QHBoxLayout(panels_);
    panelRow_->setContentsMargins(0, 0, 0, 0);
    panelRow_->setSpacing(0);
    // General, cloud and the empty half each get stretch 1, and rebuild shows at most one of the
    // last two. General therefore takes half the width, or all of it when the cloud panel reports
    // an empty box.
    panelRow_->addWidget(general_, 1, Qt::AlignTop);
    panelRow_->addSpacing(BrandStyles::gap32);
    panelRow_->addWidget(cloud_, 1, Qt::AlignTop);
    panelRow_->addWidget(emptyHalf_, 1);

    column_ = new QVBoxLayout(this);
    column_->setSpacing(0);
    // This is stretch 0, which rebuild sets to 0 with a device and to 1 without one.
    column_->addStretch(1);
    column_->addWidget(card_);
    column_->addSpacerItem(gap_);
    column_->addWidget(panels_);
    column_->addStretch(1);
}

void MainBody::rebuild() {
    const std::shared_ptr<Device>& device = state_.selectedDevice;
    // The column changes only between a device and none.
    if (!laidOut_ || *laidOut_ != (device != nullptr)) {
        laidOut_ = device != nullptr;
        const int margin = device ? BrandStyles::pageMargin : 0;
        column_->setContentsMargins(margin, margin, margin, margin);
        // Without a device the card stands in the middle of the body.
        column_->setStretch(0, device ? 0 : 1);
        gap_->changeSize(0, device ? BrandStyles::gap32 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        column_->invalidate();
    }
    panels_->setVisible(device != nullptr);
    _buildDeviceCard();
    if (!device)
        return;
    _buildGeneralPanel();
    if (device->isUpdateable())
        cloud_->configure(device, state_.cloudAuthUpdater);
    // The cloud panel is hidden for a device that cannot be updated, and also when the configured
    // panel has nothing to show.
    cloud_->setVisible(device->isUpdateable() && !cloud_->isEmptyBox());
    emptyHalf_->setVisible(!device->isUpdateable());
}

void MainBody::_buildDeviceCard() {
    const std::shared_ptr<Device>& device = state_.selectedDevice;
    DeviceCard::Params params;
    params.picture = device ? state_.assetManager.picture(device->type.picture) : nullptr;
    if (!params.picture)
        params.picture = state_.assetManager.picture(unknownDevicePicture);
    if (device) {
        params.device = DeviceCard::Shown{device->type.name,
                                          QStringLiteral("software serial: ") +
                                              (device->isUpdateable() ? *device->serialNumber : QStringLiteral("N/A"))};
    }
    card_->configure(params);
}

void MainBody::_buildGeneralPanel() {
    const std::shared_ptr<Device>& device = state_.selectedDevice;
    // Called only after rebuild's null check, since it dereferences the device; the eject callback
    // reads the selected device at click time, not the one configured here.
    general_->configure(
        {.device = device,
         .airspace = &device->type != &DeviceType::quadrel && device->isUpdateable(),
         .airport = device->type.isTavri() && device->isUpdateable(),
         .ejectText =
             state_.deviceManager.updatesInProgress(*device)
                 ? QStringLiteral("updates in progress, but you can safely remove your device by clicking here.")
                 : QStringLiteral("you can safely remove your device by clicking here."),
         .onEject = [state = &state_] { state->ejectDevice(state->selectedDevice); }});
}

}  // namespace quenmar
