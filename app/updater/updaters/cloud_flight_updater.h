#pragma once

#include "updater/updaters/cloud_sync_updater.h"

namespace quenmar {

class CloudFlightUpdate;
class Flight;
class UploadRecord;

// Uploads the flight logs of a device to its cloud account, each once per account
// and device, as the local record "Hist.json" keeps them.
class CloudFlightUpdater : public CloudSyncUpdater {
public:
    explicit CloudFlightUpdater(Cloud& cloud);

    QString tag() const override;
    // Unless the device holds its update: waits for the device's sign-in, then
    // lists the work and attaches the update, which keeps this device's account.
    QCoro::Task<> analyse(std::shared_ptr<Device> device) override;
    // Completes once the work has started; the uploads go on by themselves.
    QCoro::Task<> runUpdate(std::shared_ptr<Device> device, std::function<void()> done) override;

    // The flight folder below the volume root: "flights" on a Drovo, "Flights" on
    // every other model.
    static QString flightsFolder(const Device& device);

private:
    // The run's work: the uploads, then the record written whatever stopped them,
    // and only then the run's end. folder lies on the volume at volumeRoot.
    QCoro::Task<> upload(std::shared_ptr<UpdateRun> run, QString volumeRoot, QString folder,
                         std::weak_ptr<CloudFlightUpdate> weakUpdate, std::weak_ptr<Device> weakDevice);
    // Each flight read and uploaded in turn, each step announced before it is taken,
    // and each accepted one added to the record.
    QCoro::Task<> uploadEach(std::shared_ptr<UpdateRun> run, QString volumeRoot, QString folder,
                             std::weak_ptr<CloudFlightUpdate> weakUpdate, std::weak_ptr<Device> weakDevice,
                             std::shared_ptr<UploadRecord> record);

    // One record for the runs of every device.
    std::shared_ptr<UploadRecord> record();
    std::shared_ptr<UploadRecord> record_;
};

}  // namespace quenmar
