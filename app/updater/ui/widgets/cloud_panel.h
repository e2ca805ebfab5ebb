#pragma once

#include <QWidget>
#include <memory>

namespace toolkit {
class PictureView;
}

namespace quenmar {

class Account;
class AssetManager;
class BrandButton;
class BrandText;
class BrandUpdateItem;
class CloudAuthUpdater;
class CloudCollectionUpdater;
class CloudFlightUpdater;
class CloudMapsUpdater;
class CloudNotamUpdater;
class CloudWeatherUpdater;
class CollectionSyncItem;
class Device;
class FlightUploadItem;
class MapsSyncItem;
class NotamSyncItem;
class UriStore;
class WeatherSyncItem;
class WrappedText;

// The cloud section of the main page for one device, following its sign-in: a
// waiting row while the device signs in, the cloud sync rows and a SETTINGS button
// once it is signed in to an account, else an invitation to pair it with one. A
// Quadrel shows nothing.
class CloudPanel : public QWidget {
public:
    explicit CloudPanel(QWidget* parent = nullptr);

    void configure(std::shared_ptr<Device> device, CloudAuthUpdater& updater);
    // The Quadrel's panel: nothing shown, no room taken.
    bool isEmptyBox() const { return empty_; }

    BrandText* title() const { return title_; }
    BrandButton* settingsButton() const { return settings_; }
    BrandUpdateItem* loggingIn() const { return loggingIn_; }
    QWidget* syncRows() const { return syncRows_; }
    FlightUploadItem* flightsRow() const { return flights_; }
    CollectionSyncItem* collectionsRow() const { return collections_; }
    MapsSyncItem* mapsRow() const { return maps_; }
    WeatherSyncItem* weatherRow() const { return weather_; }
    NotamSyncItem* notamRow() const { return notam_; }
    QWidget* pairingView() const { return pairing_; }
    WrappedText* pairingText() const { return pairingText_; }
    BrandButton* learnMoreButton() const { return learnMore_; }
    BrandButton* pairButton() const { return pair_; }
    toolkit::PictureView* pairingProgress() const { return pairingProgress_; }

private:
    void showSyncRows(const std::shared_ptr<Device>& device, const Account& account);

    const AssetManager& assets_;
    CloudFlightUpdater& flightUpdater_;
    CloudCollectionUpdater& collectionUpdater_;
    CloudMapsUpdater& mapsUpdater_;
    CloudWeatherUpdater& weatherUpdater_;
    CloudNotamUpdater& notamUpdater_;
    const UriStore& uriStore_;
    bool empty_ = false;

    QWidget* content_;
    BrandText* title_;
    BrandButton* settings_;
    BrandUpdateItem* loggingIn_;
    QWidget* syncRows_;
    FlightUploadItem* flights_;
    CollectionSyncItem* collections_;
    MapsSyncItem* maps_;
    WeatherSyncItem* weather_;
    NotamSyncItem* notam_;
    QWidget* pairing_;
    WrappedText* pairingText_;
    BrandButton* learnMore_;
    BrandButton* pair_;
    QWidget* pairingProgressRow_;
    toolkit::PictureView* pairingProgress_;
};

}  // namespace quenmar
