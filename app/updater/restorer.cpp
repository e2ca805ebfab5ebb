#include "updater/restorer.h"

#include <algorithm>

#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device_manager.h"
#include "updater/devices/device_type.h"
#include "utils/asset_loader.h"
#include "utils/log.h"
#include "utils/server_config.h"
#include "utils/tavri_info_interface.h"
#include "utils/volume_download.h"
#include "utils/volume_writer.h"

namespace quenmar {

namespace {

const QString kPlaceholderFile = QStringLiteral("2577/mKivara.exe");
const QString kInfoFile = QStringLiteral("TAVRI.nav");
const QString kApplicationFile = QStringLiteral("UpdateTavri.exe");
const QString kShellFile = QStringLiteral("UpdateShell.exe");

// Called from a catch block: logs the error being handled and reports the failure.
void fail(const Restorer::Callback& onError) {
    logUpdaters(QStringLiteral("Restore failed: ") + toolkit::describeError(std::current_exception()).text);
    if (onError)
        onError();
}

// The placeholder application and the device info file, written before anything is
// downloaded; raises when the volume cannot take them. deviceManager outlives the task.
QCoro::Task<> writeDeviceFiles(QString root, DeviceManager& deviceManager, const DeviceType& type) {
    if (!type.mockExe)
        throw toolkit::Error(QStringLiteral("%1 has no placeholder application").arg(type.name));
    const std::optional<QByteArray> placeholder = AssetLoader::read(*type.mockExe);
    if (!placeholder)
        throw toolkit::Error(QStringLiteral("The placeholder %1 cannot be read").arg(*type.mockExe));
    auto writing = writeVolumeFile(root, kPlaceholderFile, *placeholder);
    if (!co_await std::move(writing))
        throw toolkit::Error(QStringLiteral("Cannot write %1 on %2").arg(kPlaceholderFile, root));
    const std::optional<QString> infoFile = volumeTarget(root, kInfoFile);
    TavriInfoInterface* const info = deviceManager.tavriInfo.get();
    if (!infoFile || !info)
        throw toolkit::Error(QStringLiteral("Cannot save %1 on %2").arg(kInfoFile, root));
    // The Tavri detector shares the record: nothing may run between setting and saving it.
    info->setType(type.code);
    info->setSerial(0);
    if (!info->save(*infoFile))
        throw toolkit::Error(QStringLiteral("Cannot save %1 on %2").arg(kInfoFile, root));
}

// One download's share of the restore's progress: half of it, from start on.
DownloadProgress half(const Restorer::ProgressCallback& onProgress, double start) {
    if (!onProgress)
        return {};
    return [onProgress, start](qint64 received, std::optional<qint64> total) {
        // Without a length there is no fraction to report.
        if (total && *total > 0)
            onProgress(start + 0.5 * double(std::min(received, *total)) / double(*total));
    };
}

// A copy of the restorer runs it: the wizard may let go of its own meanwhile.
QCoro::Task<> downloadInstallers(Restorer restorer, QString root, Restorer::Callback onDone, Restorer::Callback onError,
                                 Restorer::ProgressCallback onProgress) {
    try {
        co_await restorer._download(restorer.applicationInstaller, root, kApplicationFile, half(onProgress, 0.0));
        co_await restorer._download(restorer.shellInstaller, root, kShellFile, half(onProgress, 0.5));
    } catch (...) {
        fail(onError);
        co_return;
    }
    logUpdaters(QStringLiteral("Restore of %1 done").arg(root));
    if (onDone)
        onDone();
}

}  // namespace

Restorer::Restorer(QUrl application, QUrl shell)
    : applicationInstaller(std::move(application)), shellInstaller(std::move(shell)) {}

Restorer Restorer::fromDownloadServer() {
    const QString server = ServerConfig::current().downloadUrl;
    return Restorer(QUrl(server + QStringLiteral("/tavri_all/UpdateTavri.exe")),
                    QUrl(server + QStringLiteral("/tavri_shell/UpdateTavri.exe")));
}

QCoro::Task<> Restorer::restore(QString root, DeviceManager& deviceManager, const DeviceType& deviceType,
                                Callback onDone, Callback onError, ProgressCallback onProgress) const {
    logUpdaters(QStringLiteral("Restoring %1 on %2").arg(deviceType.name, root));
    // Taken before the first wait: the wizard may let go of its restorer meanwhile.
    const Restorer restorer = *this;
    try {
        auto writing = writeDeviceFiles(root, deviceManager, deviceType);
        co_await std::move(writing);
    } catch (...) {
        fail(onError);
        co_return;
    }
    // Runs until its first request is sent, then goes on by itself.
    toolkit::spawn(
        downloadInstallers(restorer, std::move(root), std::move(onDone), std::move(onError), std::move(onProgress)));
}

QCoro::Task<> Restorer::_download(QUrl address, QString root, QString file, DownloadProgress onProgress) const {
    // Taken only at the length the server announces for the file: a body cut short
    // without a sign, or a whole answer of another length, is no installer.
    TransferLimits held = limits;
    held.announced = co_await announcedLength(address);
    // An empty installer is a server's fault, never a device's software.
    co_await downloadToVolume(identityRequest(address), std::move(root), std::move(file), std::move(onProgress), held,
                              EmptyBody::refused);
}

}  // namespace quenmar
