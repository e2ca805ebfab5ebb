#include "updater/updaters/cloud_flight_updater.h"

#include <QDir>
#include <QMutex>

#include "cloud/cloud.h"
#include "toolkit/error.h"
#include "toolkit/off_loop.h"
#include "updater/devices/device.h"
#include "updater/path_store.h"
#include "updater/updaters/cloud_flight_update.h"
#include "updater/updaters/streamed_run.h"
#include "utils/log.h"
#include "utils/volume_writer.h"

namespace quenmar {

CloudFlightUpdater::CloudFlightUpdater(Cloud& cloud) : CloudSyncUpdater(cloud) {}

QString CloudFlightUpdater::tag() const { return CloudFlightUpdate::uploadTag; }

QString CloudFlightUpdater::flightsFolder(const Device& device) {
    return device.type == DeviceType::drovo ? QStringLiteral("flights") : QStringLiteral("Flights");
}

QCoro::Task<> CloudFlightUpdater::analyse(std::shared_ptr<Device> device) {
    auto opening = openAnalysis(device, flightsFolder(*device));
    std::optional<Opening> opened = co_await std::move(opening);
    if (!opened)
        co_return;
    std::shared_ptr<Account> account = std::move(opened->account);
    const QString folder = opened->folder;
    auto reading = toolkit::awaitOffLoop([path = PathStore::uploadHistory()] { return UploadHistory::fromFile(path); });
    const UploadHistory history = co_await std::move(reading);
    std::vector<Flight> toUpload;
    // Only regular files are flights: a folder or a link is passed over.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        std::optional<Flight> flight = Flight::fromFile(folder + QLatin1Char('/') + name);
        if (flight && !history.isUploaded(*flight, *account, *device))
            toUpload.push_back(std::move(*flight));
    }
    const auto count = toUpload.size();
    if (!attach(*device, std::make_shared<CloudFlightUpdate>(std::move(toUpload), history, std::move(account))))
        co_return;
    logUpdaters(QStringLiteral("Found %1 flights to upload").arg(count));
    co_return;
}

QCoro::Task<> CloudFlightUpdater::runUpdate(std::shared_ptr<Device> device, std::function<void()> done) {
    const auto update = startUpdate<CloudFlightUpdate>(*device);
    const QString folder = device->rootPath + QLatin1Char('/') + flightsFolder(*device);
    startRun(device, update, CloudStatus::uploadingFlights, std::move(done),
             [this, folder, update, device](std::shared_ptr<StreamedRun> run) {
                 return upload(std::move(run), folder, update, device);
             });
    co_return;
}

QCoro::Task<> CloudFlightUpdater::upload(std::shared_ptr<StreamedRun> run, QString folder,
                                         std::weak_ptr<CloudFlightUpdate> weakUpdate,
                                         std::weak_ptr<Device> weakDevice) {
    std::vector<Flight> flights;
    std::shared_ptr<const Account> account;
    if (const auto update = weakUpdate.lock()) {
        flights = update->toUpload;
        account = update->account;
    }
    for (std::size_t i = 0; i < flights.size(); ++i) {
        if (!run->goesOn())
            co_return;
        run->step(double(i) / double(flights.size()));
        // Held through the step: an accepted upload is recorded also when the
        // device goes meanwhile.
        const auto update = weakUpdate.lock();
        const auto device = weakDevice.lock();
        // Read just before its upload, so that one flight is held at a time.
        const std::optional<Flight> flight = Flight::fromFile(folder + QLatin1Char('/') + flights[i].filename, true);
        if (!flight) {
            logUpdaters(QStringLiteral("Flight %1 could not be read").arg(flights[i].filename));
            continue;
        }
        const bool uploaded = co_await cloud->uploadFlight(*flight, account);
        if (!uploaded)
            continue;
        auto recording = record(*flight, update, device);
        co_await std::move(recording);
        std::erase_if(update->toUpload, [&](const Flight& listed) { return listed.filename == flight->filename; });
    }
    if (!run->goesOn())
        co_return;
    // The record was written after each upload.
    run->step(1.0);
    run->end();
}

QCoro::Task<> CloudFlightUpdater::record(Flight flight, std::shared_ptr<CloudFlightUpdate> update,
                                         std::shared_ptr<const Device> device) {
    // Runs on two devices may record at once: each reads and writes the record whole under the lock.
    static QMutex recording;
    auto writing = toolkit::awaitOffLoop([path = PathStore::uploadHistory(), flight = std::move(flight),
                                          accountId = update->account->numericId,
                                          deviceKey = device->cloudKey().value_or(QString())] {
        const QMutexLocker locked(&recording);
        UploadHistory history = UploadHistory::fromFile(path);
        history.setAsUploaded(flight, accountId, deviceKey);
        history.toFile(path);
        return history;
    });
    update->uploadHistory = co_await std::move(writing);
}

}  // namespace quenmar
