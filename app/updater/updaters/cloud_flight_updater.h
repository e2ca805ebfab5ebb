#pragma once

#include "updater/updaters/cloud_sync_updater.h"

namespace quenmar {

class CloudFlightUpdate;
class Flight;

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
    // The run's work: each flight read and uploaded in turn, each step announced
    // before it is taken.
    QCoro::Task<> upload(std::shared_ptr<StreamedRun> run, QString folder, std::weak_ptr<CloudFlightUpdate> weakUpdate,
                         std::weak_ptr<Device> weakDevice);
    // Adds the flight to the record as it is on disk now and writes it whole at
    // once, so that the runs of several devices add up. The record may be large, so
    // it is read and written off the loop.
    static QCoro::Task<> record(Flight flight, std::shared_ptr<CloudFlightUpdate> update,
                                std::shared_ptr<const Device> device);
};

}  // namespace quenmar
