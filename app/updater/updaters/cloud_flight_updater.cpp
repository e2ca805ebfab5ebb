#include "updater/updaters/cloud_flight_updater.h"

#include <QDir>
#include <QFileInfo>

#include "cloud/cloud.h"
#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "toolkit/off_loop.h"
#include "updater/devices/device.h"
#include "updater/path_store.h"
#include "updater/updaters/cloud_flight_update.h"
#include "updater/updaters/update_run.h"
#include "updater/updaters/upload_record.h"
#include "utils/held_files.h"
#include "utils/log.h"
#include "utils/volume_file.h"
#include "utils/volume_writer.h"

namespace quenmar {

namespace {

// Why the flight at path could not be read for its upload: one over the cap is
// never sent, whatever the cloud would take.
QString unreadable(const QString& path) {
    const QFileInfo file(path);
    if (file.isFile() && file.size() > volume_caps::flight)
        return QStringLiteral("Flight %1 is larger than the %2 MiB a flight may have")
            .arg(file.fileName())
            .arg(volume_caps::flight >> 20);
    return QStringLiteral("Flight %1 could not be read").arg(file.fileName());
}

// A flight read for its upload, or why it could not be.
struct ReadFlight {
    std::optional<Flight> flight;
    QString failure;
};

}  // namespace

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
    std::vector<Flight> listed;
    // Only regular files are flights: a folder or a link is passed over.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        if (std::optional<Flight> flight = Flight::fromFile(folder + QLatin1Char('/') + name))
            listed.push_back(std::move(*flight));
    }
    auto filtering =
        record()->notUploaded(std::move(listed), account->numericId, device->cloudKey().value_or(QString()));
    std::vector<Flight> toUpload = co_await std::move(filtering);
    const auto count = toUpload.size();
    if (!attach(*device, std::make_shared<CloudFlightUpdate>(std::move(toUpload), std::move(account))))
        co_return;
    logUpdaters(QStringLiteral("Found %1 flights to upload").arg(count));
    co_return;
}

QCoro::Task<> CloudFlightUpdater::runUpdate(std::shared_ptr<Device> device, std::function<void()> done) {
    const auto update = startUpdate<CloudFlightUpdate>(*device);
    const QString folder = device->rootPath + QLatin1Char('/') + flightsFolder(*device);
    startRun(device, update, CloudStatus::uploadingFlights, std::move(done),
             [this, folder, update, device](std::shared_ptr<UpdateRun> run) {
                 return upload(std::move(run), device->rootPath, folder, update, device);
             });
    co_return;
}

std::shared_ptr<UploadRecord> CloudFlightUpdater::record() {
    // Once the application's folder is known: the updater is made before.
    if (!record_)
        record_ = std::make_shared<UploadRecord>(PathStore::uploadHistory());
    return record_;
}

QCoro::Task<> CloudFlightUpdater::upload(std::shared_ptr<UpdateRun> run, QString volumeRoot, QString folder,
                                         std::weak_ptr<CloudFlightUpdate> weakUpdate,
                                         std::weak_ptr<Device> weakDevice) {
    const std::shared_ptr<UploadRecord> record = this->record();
    auto uploading = toolkit::endingOf(uploadEach(run, std::move(volumeRoot), std::move(folder), std::move(weakUpdate),
                                                  std::move(weakDevice), record));
    const toolkit::Ending ending = co_await std::move(uploading);
    // However the uploads stopped, what the cloud accepted is in the file before the run ends.
    auto flushing = record->flush();
    const bool written = co_await std::move(flushing);
    if (ending.failure)
        std::rethrow_exception(ending.failure);
    if (!run->goesOn())
        co_return;
    if (!written)
        throw toolkit::Error(QStringLiteral("The uploaded flights could not be recorded"));
    run->step(1.0);
    run->end();
}

QCoro::Task<> CloudFlightUpdater::uploadEach(std::shared_ptr<UpdateRun> run, QString volumeRoot, QString folder,
                                             std::weak_ptr<CloudFlightUpdate> weakUpdate,
                                             std::weak_ptr<Device> weakDevice, std::shared_ptr<UploadRecord> record) {
    std::vector<Flight> flights;
    std::shared_ptr<const Account> account;
    if (const auto update = weakUpdate.lock()) {
        flights = update->toUpload;
        account = update->account;
    }
    QString deviceKey;
    if (const auto device = weakDevice.lock())
        deviceKey = device->cloudKey().value_or(QString());
    RunTally& tally = run->count(flights.size(), QStringLiteral("flights"), QStringLiteral("uploaded"));
    for (std::size_t i = 0; i < flights.size(); ++i) {
        if (!run->goesOn())
            co_return;
        run->step(double(i) / double(flights.size()));
        // Held through the step: an accepted flight leaves the list also when the
        // device goes meanwhile.
        const auto update = weakUpdate.lock();
        // Read just before its upload, so that one flight is held at a time, and
        // with its hash on a thread that may wait for the device: a flight may take
        // 64 MiB.
        const QString path = folder + QLatin1Char('/') + flights[i].filename;
        ReadFlight read;
        {
            // Open on the volume meanwhile: an eject waits for it.
            const FileHold held(volumeRoot, path);
            auto reading = toolkit::awaitDeviceWork(volumeRoot, [path] {
                ReadFlight flight{Flight::fromFile(path, true), QString()};
                if (flight.flight)
                    flight.flight->hash();
                else
                    flight.failure = unreadable(path);
                return flight;
            });
            read = co_await std::move(reading);
        }
        const std::optional<Flight>& flight = read.flight;
        if (!flight) {
            logUpdaters(read.failure);
            tally.missed(read.failure);
            continue;
        }
        auto uploading = cloud->uploadFlight(*flight, account);
        // One the cloud holds already is recorded as an upload: the record lacked it.
        if (co_await std::move(uploading) == Cloud::FlightUpload::notUploaded) {
            tally.missed(QStringLiteral("the cloud did not take %1").arg(flight->filename));
            continue;
        }
        record->add(*flight, account->numericId, deviceKey);
        std::erase_if(update->toUpload, [&](const Flight& listed) { return listed.filename == flight->filename; });
        tally.done();
    }
}

}  // namespace quenmar
