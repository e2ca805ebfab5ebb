#pragma once

#include "updater/updaters/cloud_sync_updater.h"

namespace quenmar {

// Keeps a current NOTAM file of the outside NOTAM provider on devices whose account
// has the NOTAM integration: at most once an hour (judged when a device is
// analysed) the file is downloaded into the NOTAM folder, the older NOTAM files
// there are deleted and the provider's descriptor is kept beside them as the
// folder's record "sync.json".
class CloudNotamUpdater : public CloudSyncUpdater {
public:
    static inline const QString folder = QStringLiteral("Kivara Cloud/GPSAeroData");
    static inline const QString recordFile = QStringLiteral("sync.json");

    explicit CloudNotamUpdater(Cloud& cloud);

    QString tag() const override;
    // Waits for the device's sign-in, then asks the provider when the record is
    // missing, names a file that is gone, or is an hour old or more. No descriptor
    // (a failed request) attaches nothing, so the next pass asks again.
    QCoro::Task<> analyse(std::shared_ptr<Device> device) override;
    // Sends the download request and completes once the answer's body streams in.
    // The file is written beside its target and renamed over it when whole; only
    // then are the older NOTAM files deleted and the record written. Done is called
    // however the download ends. An address that is no secure web address is not
    // fetched (logged): the file stays due. A cancel stops the download: nothing is
    // written or deleted, and remote stays, so the row offers the download again.
    QCoro::Task<> runUpdate(std::shared_ptr<Device> device, std::function<void()> done) override;

    // The NOTAM folder below the volume root, or a file in it.
    static QString _notamsPath(const QString& filename = {});
    // The local name of the NOTAM file at url: the decoded last segment of its path
    // when that is a safe file name, else "notam.cub".
    static QString notamFileName(const QString& url);
};

}  // namespace quenmar
