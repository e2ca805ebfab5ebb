/*
 * Stacks the "General" title, 8 px of space, the software, airspace and airport update rows and
 * the EJECT row, with a trailing stretch that holds them at the top. The three update rows are
 * made once with their updaters. configure hands them the device, shows the airspace and airport
 * rows only when asked, and refills the EJECT row on each call.
 */
#include "updater/ui/pages/general_panel.h"

#include <QVBoxLayout>

#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/update_items.h"

namespace quenmar {

GeneralPanel::GeneralPanel(SoftwareUpdater& softwareUpdater, AirspaceUpdater& airspaceUpdater,
                           AirportUpdater& airportUpdater, const AssetManager& assets, QWidget* parent)
    : QWidget(parent),
      assets_(assets),
      software_(new SoftwareUpdateItem(nullptr, softwareUpdater, assets)),
      airspace_(new AirspaceUpdateItem(nullptr, airspaceUpdater, assets)),
      airport_(new AirportUpdateItem(nullptr, airportUpdater, assets)),
      eject_(new BrandUpdateItem()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // No size is given, so the title draws at 14 px and weight 500.
    column->addWidget(
        new BrandText(QStringLiteral("General"), {std::nullopt, BrandStyles::titleColor, BrandStyles::w500}));
    column->addSpacing(BrandStyles::gap8);
    column->addWidget(software_);
    column->addWidget(airspace_);
    column->addWidget(airport_);
    column->addWidget(eject_);
    column->addStretch(1);
}

void GeneralPanel::configure(const Params& params) {
    software_->setDevice(params.device);
    // A hidden row is not given the device and keeps the one it had before.
    airspace_->setVisible(params.airspace);
    if (params.airspace)
        airspace_->setDevice(params.device);
    airport_->setVisible(params.airport);
    if (params.airport)
        airport_->setDevice(params.device);
    // The EJECT row's line is the params' text beside the eject icon, and its tap runs
    // params.onEject.
    eject_->configure({.title = QStringLiteral("EJECT"),
                       .status = {params.ejectText, assets_.iconEject, std::nullopt},
                       .titleColor = BrandStyles::brandColor,
                       .color = BrandStyles::buttonBackgroundColor,
                       .fontSize = BrandStyles::buttonSize,
                       .fontWeight = BrandStyles::w600,
                       .onTap = params.onEject});
}

}  // namespace quenmar
