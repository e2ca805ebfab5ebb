/*
 * Builds the cloud section's full widget tree once, in the constructor. configure then shows one
 * of three states, chosen from the sign-in update attached to the device. With no update yet it
 * shows the logging-in row; with an account it shows the SETTINGS button and the sync rows; with
 * an update but no account it shows the pairing invitation. configure may run many times, so it
 * sets the visibility of each state's container before any early return.
 */
#include "updater/ui/widgets/cloud_panel.h"

#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "cloud/account.h"
#include "toolkit/error_zone.h"
#include "toolkit/picture_view.h"
#include "toolkit/platform.h"
#include "updater/devices/device.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/brand_update_item.h"
#include "updater/ui/widgets/update_items.h"
#include "updater/ui/widgets/wrapped_text.h"
#include "updater/updaters/cloud_auth_update.h"
#include "updater/updaters/cloud_auth_updater.h"
#include "updater/uri_store.h"
#include "utils/injector.h"
#include "utils/web_address.h"

namespace quenmar {

namespace {

constexpr int settingsWidth = 70;
constexpr int learnMoreWidth = 90;
constexpr int pairWidth = 122;
constexpr double pairingLineHeight = 1.4;

const QString pairingInvitation = QStringLiteral(
    "Pair your device with Kivara to enable advanced features, such as Kivara Maps, Weather Integration, "
    "automatic upload of flights and NOTAMs integration.");

// Installs a vertical layout on owner with no margins and no spacing, so the panel's gaps come
// only from explicit addSpacing calls.
QVBoxLayout* column(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Blocks at the right end of a row, centred vertically, gap apart.
QHBoxLayout* rightAligned(const QList<QWidget*>& blocks) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(BrandStyles::gap8);
    // The leading stretch takes all spare width and pushes the blocks to the right edge.
    row->addStretch(1);
    for (QWidget* block : blocks)
        row->addWidget(block, 0, Qt::AlignVCenter);
    return row;
}

// Only a web page is opened: an address from the cloud must not start other programs.
void openWebPage(const QString& address) {
    if (isAcceptedWebAddress(address))
        toolkit::Platform::current().openUrl(QUrl(address));
}

// Empty when the account has no device settings or those settings have no links; the SETTINGS
// button then opens nothing.
std::optional<QString> frontendOf(const Account& account) {
    if (!account.deviceSettings || !account.deviceSettings->links)
        return std::nullopt;
    return account.deviceSettings->links->frontend;
}

}  // namespace

CloudPanel::CloudPanel(QWidget* parent)
    : QWidget(parent),
      assets_(Injector::get<AssetManager>()),
      flightUpdater_(Injector::get<CloudFlightUpdater>()),
      collectionUpdater_(Injector::get<CloudCollectionUpdater>()),
      mapsUpdater_(Injector::get<CloudMapsUpdater>()),
      weatherUpdater_(Injector::get<CloudWeatherUpdater>()),
      notamUpdater_(Injector::get<CloudNotamUpdater>()),
      uriStore_(Injector::get<UriStore>()),
      content_(new QWidget()),
      title_(new BrandText(QStringLiteral("Kivara Cloud"), {std::nullopt, BrandStyles::titleColor, BrandStyles::w500})),
      settings_(new BrandButton()),
      loggingIn_(new BrandUpdateItem()),
      syncRows_(new QWidget()),
      flights_(new FlightUploadItem(nullptr, flightUpdater_, assets_)),
      collections_(new CollectionSyncItem(nullptr, collectionUpdater_, assets_)),
      maps_(new MapsSyncItem(nullptr, mapsUpdater_, assets_)),
      weather_(new WeatherSyncItem(nullptr, weatherUpdater_, assets_)),
      notam_(new NotamSyncItem(nullptr, notamUpdater_, assets_)),
      pairing_(new QWidget()),
      pairingText_(new WrappedText()),
      learnMore_(new BrandButton()),
      pair_(new BrandButton()),
      pairingProgressRow_(new QWidget()),
      pairingProgress_(new toolkit::PictureView(assets_.iconProgress)) {
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    header->addWidget(title_, 1, Qt::AlignVCenter);
    header->addWidget(settings_, 0, Qt::AlignVCenter);

    loggingIn_->configure(
        {.title = QStringLiteral("Logging in ..."), .status = {std::nullopt, assets_.iconProgress, std::nullopt}});
    QVBoxLayout* rows = column(syncRows_);
    // All five rows are added here, and showSyncRows later hides the two that depend on the device
    // type and on the account's integrations.
    for (QWidget* row : std::initializer_list<QWidget*>{flights_, collections_, maps_, weather_, notam_})
        rows->addWidget(row);

    pairingText_->configure({.text = pairingInvitation,
                             .style = {std::nullopt, BrandStyles::titleColor, BrandStyles::w400},
                             .lineHeight = pairingLineHeight});
    learnMore_->configure({.text = QStringLiteral("LEARN MORE"),
                           .onPressed = [this] { openWebPage(uriStore_.pairingInfo); },
                           .width = learnMoreWidth});
    // The progress icon has a row of its own, so it can be hidden alone while the buttons above it
    // stay.
    column(pairingProgressRow_)->addLayout(rightAligned({pairingProgress_}));
    QVBoxLayout* pairing = column(pairing_);
    pairing->addWidget(pairingText_);
    pairing->addSpacing(BrandStyles::gap8);
    pairing->addLayout(rightAligned({learnMore_, pair_}));
    pairing->addSpacing(BrandStyles::gap8);
    pairing->addWidget(pairingProgressRow_);

    QVBoxLayout* body = column(content_);
    body->addLayout(header);
    body->addSpacing(BrandStyles::gap8);
    body->addWidget(loggingIn_);
    body->addWidget(syncRows_);
    body->addWidget(pairing_);
    body->addStretch(1);
    column(this)->addWidget(content_);
}

void CloudPanel::showSyncRows(const std::shared_ptr<Device>& device, const Account& account) {
    flights_->setDevice(device);
    collections_->setDevice(device);
    maps_->setDevice(device);
    // The model first: only a Tavri's account is asked for its integrations.
    const bool weather = device->type.isTavri() && account.hasIntegration(IntegrationType::weather);
    const bool notam = device->type.isTavri() && account.hasIntegration(IntegrationType::notam);
    weather_->setVisible(weather);
    // Only rows that are shown receive the device.
    if (weather)
        weather_->setDevice(device);
    notam_->setVisible(notam);
    if (notam)
        notam_->setDevice(device);
}

void CloudPanel::configure(std::shared_ptr<Device> device, CloudAuthUpdater& updater) {
    // The type is matched by identity against DeviceType::quadrel, not by value. Hiding content_
    // hides everything, so the early return leaves the inner visibilities as they were.
    empty_ = !device || &device->type == &DeviceType::quadrel;
    content_->setVisible(!empty_);
    if (empty_)
        return;
    const auto update = updater.attachedUpdate<CloudAuthUpdate>(*device);
    // An update that holds no account is the not-yet-paired case, and the pairing state below then
    // decides the button.
    const std::shared_ptr<Account> account = update ? update->account.value() : nullptr;

    settings_->setVisible(account != nullptr);
    if (account) {
        settings_->configure({.text = QStringLiteral("SETTINGS"),
                              .onPressed =
                                  [account] {
                                      if (const auto address = frontendOf(*account))
                                          openWebPage(*address);
                                  },
                              .width = settingsWidth});
    }
    loggingIn_->setVisible(!update);
    syncRows_->setVisible(account != nullptr);
    pairing_->setVisible(update && !account);
    if (account)
        showSyncRows(device, *account);
    // Past this line there is an update but no account, which is exactly when pairing_ is visible.
    if (!update || account)
        return;

    const CloudPairState state = update->pairState.value();
    // Example: the pairing state keeps the label PAIR YOUR DEVICE, leaves onPressed empty and
    // shows the progress icon; pairFailed labels the button PAIR AGAIN, gives it an action and
    // hides the icon.
    const bool pairing = state == CloudPairState::pairing;
    BrandButton::Params pair{
        .text = state == CloudPairState::pairFailed ? QStringLiteral("PAIR AGAIN") : QStringLiteral("PAIR YOUR DEVICE"),
        .invert = true,
        .width = pairWidth};
    // While a pairing runs the button looks the same and does nothing: one pairing at a time.
    if (!pairing)
        pair.onPressed = [device, &updater] {
            // The updater is captured by reference. The task is started for this device together
            // with a shared pointer to the updater, locked from weak_from_this.
            toolkit::spawn(updater.weak_from_this().lock(), updater.update(device));
        };
    pair_->configure(pair);
    pairingProgressRow_->setVisible(pairing);
}

}  // namespace quenmar
