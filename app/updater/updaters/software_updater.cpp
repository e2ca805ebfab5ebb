#include "updater/updaters/software_updater.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "cloud/cloud_status.h"
#include "cloud/download_manager.h"
#include "toolkit/error.h"
#include "updater/devices/device.h"
#include "updater/updaters/software_update.h"
#include "utils/drovo_info.h"
#include "utils/exe_info.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/number_text.h"
#include "utils/quadrel_info.h"
#include "utils/server_config.h"
#include "utils/volume_writer.h"

namespace quenmar {

namespace {

// The most a download reserves up front, whatever length the server announces.
constexpr qint64 kMaxReserve = qint64(512) << 20;

// Where a model's file lies on the download server, and the volume folder it goes to.
struct Installer {
    QString remotePath;
    QString folder;
};

Installer installerOf(const DeviceType& type) {
    const auto& tavri = DeviceType::tavriModels();
    if (std::find(tavri.begin(), tavri.end(), &type) != tavri.end())
        return {QStringLiteral("/tavri_all/UpdateTavri.exe"), QString()};
    if (type == DeviceType::drovo)
        return {QStringLiteral("/drovo/drovo.zfw"), QString()};
    return {QStringLiteral("/quadrel/rig/QuadrelRig.upg"), QStringLiteral("update")};
}

// A table line assigns a version to a key: $key = "8.04"; Its "=" must come
// after its "$" and its ";" after its "=".
void readTableLine(const QString& line, SoftwareUpdater::Versions& versions) {
    const qsizetype dollar = line.indexOf(QLatin1Char('$'));
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
    if (equals < dollar || semicolon < equals)
        throw toolkit::Error(QStringLiteral("Malformed version table line: ") + line);
    const QString key = line.mid(dollar + 1, equals - dollar - 1).trimmed();
    const QString text = line.mid(equals + 1, semicolon - equals - 1).trimmed().remove(QLatin1Char('"'));
    if (const auto version = readDouble(text))
        versions[key] = *version;
}

// The installer's path inside the volume: the folder (if any) and the remote file's name.
QString installerEntry(const DeviceType& type) {
    const Installer installer = installerOf(type);
    const QString name = QFileInfo(installer.remotePath).fileName();
    return installer.folder.isEmpty() ? name : installer.folder + QLatin1Char('/') + name;
}

}  // namespace

SoftwareUpdater::SoftwareUpdater(std::shared_ptr<ExeInfo> exeInfo, RefreshCallback refreshCallback)
    : onRefresh(std::move(refreshCallback)), exeInfo_(std::move(exeInfo)) {}

QString SoftwareUpdater::tag() const { return SoftwareUpdate::softwareTag; }

QCoro::Task<> SoftwareUpdater::refresh() {
    // Only a whole 2xx answer is a table: an error page, a cut or stalled body
    // fails the refresh, and the last good table stays as it was.
    const QByteArray table =
        co_await fetchDocument(QNetworkRequest(QUrl(ServerConfig::current().webUrl + "/current_versions.tmpl")));
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    Versions read = versions;
    for (const QString& line : QString::fromUtf8(table).split(lineEnd)) {
        const bool kept = line.contains(QStringLiteral("current")) && line.contains(QLatin1Char('$')) &&
                          line.contains(QLatin1Char('=')) && line.contains(QLatin1Char('"')) &&
                          line.contains(QLatin1Char(';'));
        if (kept)
            readTableLine(line, read);
    }
    versions = std::move(read);
    if (onRefresh)
        onRefresh(versions);
    logRefreshed();
}

QCoro::Task<> SoftwareUpdater::analyse(std::shared_ptr<Device> device) {
    if (device->getUpdate(*this))
        co_return;
    const auto found = versions.find(device->type.versionKey);
    if (found == versions.end()) {
        logUpdaters(QStringLiteral("Error: missing latest version info for %1").arg(device->type.name));
        co_return;
    }
    const double latest = found->second;
    const double current = loadSoftwareVersion(*device).value_or(1.0);
    const InstallerCheck installer = co_await installerExists(*device);
    if (!attach(*device,
                std::make_shared<SoftwareUpdate>(current, latest, installer.onVolume, installer.announcedSize)))
        co_return;
    logUpdaters(QStringLiteral("Found current version (%1) and latest version (%2) for %3")
                    .arg(versionText(current), versionText(latest), device->type.name));
}

QUrl SoftwareUpdater::installerUri(const Device& device) const {
    return QUrl(ServerConfig::current().downloadUrl + installerOf(device.type).remotePath);
}

QString SoftwareUpdater::installerPath(const Device& device) const {
    return QDir(device.rootPath).filePath(installerEntry(device.type));
}

QCoro::Task<SoftwareUpdater::InstallerCheck> SoftwareUpdater::installerExists(const Device& device) const {
    // A file reached through a link out of the volume, or no folder for it, is no
    // installer of this device and is not read.
    const std::optional<QString> path = volumeTarget(device.rootPath, installerEntry(device.type), false);
    if (!path)
        co_return InstallerCheck{false, co_await announcedLength(installerUri(device))};
    DownloadManager check(installerUri(device), device.rootPath, *path, DownloadManager::defaultChunkSize);
    const bool complete = co_await check.isComplete();
    co_return InstallerCheck{complete, check.total()};
}

std::optional<double> SoftwareUpdater::loadSoftwareVersion(const Device& device) const {
    const QDir root(device.rootPath);
    if (device.type == DeviceType::drovo) {
        DrovoInfo info;
        return info.load(root.filePath(QStringLiteral("info.txt"))) ? info.applicationVersion : std::nullopt;
    }
    if (device.type == DeviceType::quadrel) {
        QuadrelInfo info;
        if (!info.load(root.filePath(QStringLiteral("system/deviceInfo.fcf"))))
            return std::nullopt;
        return info.firmwareVersion;
    }
    const QString path = root.filePath(QStringLiteral("2577/mKivara.exe"));
    if (!exeInfo_->load(path)) {
        logUpdaters(QStringLiteral("Failed loading %1").arg(path));
        return std::nullopt;
    }
    // 8.04.12 reads as 8.04; a version with one dot or none is read whole.
    const QString product = exeInfo_->productNumber();
    const qsizetype last = product.lastIndexOf(QLatin1Char('.'));
    return readDouble(last == product.indexOf(QLatin1Char('.')) ? product : product.left(last));
}

QCoro::Task<> SoftwareUpdater::runUpdate(std::shared_ptr<Device> device, std::function<void()> done) {
    auto update = startUpdate<SoftwareUpdate>(*device);
    const int cancels = update->cancels();
    // Taken only whole: at the length announced to the analysis, and at the answer's own.
    TransferLimits limits = fileLimits();
    limits.announced = update->installerSize;
    auto reply = co_await StreamedReply::get(identityRequest(installerUri(*device)), limits);
    if (update->cancels() != cancels)
        co_return;  // cancelled while the answer came
    const std::weak_ptr<SoftwareUpdate> weakUpdate = update;
    // An error page must never land on a device as its firmware.
    if (reply->status() < 200 || reply->status() > 299) {
        stopRun(weakUpdate, done, QStringLiteral("Error downloading (HTTP status %1)").arg(reply->status()));
        co_return;
    }
    const std::optional<qint64> expected = limits.announced ? limits.announced : reply->contentLength();
    auto buffer = std::make_shared<QByteArray>();
    if (expected)
        reserveWhole(*buffer, std::min(*expected, kMaxReserve));
    update->copier = std::make_shared<BufferedCopier>();
    update->subscription = std::move(reply);
    // The handlers belong to the update, so they must not keep it or its device alive; nor
    // may they reach an updater that is gone.
    const std::weak_ptr<Updater> owner = weak_from_this();
    const std::weak_ptr<Device> weakDevice = device;
    update->subscription->listen({
        .onData =
            [this, owner, weakUpdate, weakDevice, buffer, expected](const QByteArray& block) {
                const auto update = weakUpdate.lock();
                if (!update || owner.expired())
                    return;
                buffer->append(block);
                // Without a length the download shows as started, at 0.
                update->progress.setValue(expected > 0 ? double(buffer->size()) * 0.5 / double(*expected) : 0.0);
                reportProgress(weakUpdate, weakDevice);
            },
        .onDone =
            [this, owner, weakUpdate, weakDevice, buffer, expected, done] {
                const auto update = weakUpdate.lock();
                const auto device = weakDevice.lock();
                if (!update || !device || owner.expired())
                    return;
                if (buffer->isEmpty() || (expected && buffer->size() != *expected)) {
                    stopRun(weakUpdate, done,
                            QStringLiteral("Error downloading (received %1 of %2 bytes)")
                                .arg(buffer->size())
                                .arg(expected ? QString::number(*expected) : QStringLiteral("unknown")));
                    return;
                }
                writeToVolume(device, update, std::exchange(*buffer, QByteArray()), done);
            },
        .onError =
            [weakUpdate, done](const QString& error) {
                stopRun(weakUpdate, done, QStringLiteral("Error downloading (%1)").arg(error));
            },
    });
}

void SoftwareUpdater::stopRun(const std::weak_ptr<SoftwareUpdate>& update, const std::function<void()>& done,
                              const QString& line) {
    if (const auto stopped = update.lock())
        stopped->progress.setValue(std::nullopt);
    done();
    logUpdaters(line);
}

void SoftwareUpdater::writeToVolume(const std::shared_ptr<Device>& device,
                                    const std::shared_ptr<SoftwareUpdate>& update, const QByteArray& data,
                                    std::function<void()> done) {
    const std::weak_ptr<SoftwareUpdate> weakUpdate = update;
    // Written beside the installer path and put in its place once whole; nothing
    // is written outside the volume (the refusal is logged).
    std::shared_ptr<VolumeFileWriter> file = VolumeFileWriter::open(device->rootPath, installerEntry(device->type));
    if (!file) {
        stopRun(weakUpdate, done, QStringLiteral("Error copying (cannot write %1)").arg(installerPath(*device)));
        return;
    }
    const std::weak_ptr<Device> weakDevice = device;
    update->copier->write(
        file, data, 0,
        {
            .onCancel = [weakUpdate, done] { stopRun(weakUpdate, done, QStringLiteral("Copying cancelled")); },
            .onDone =
                [weakUpdate, done] {
                    if (const auto update = weakUpdate.lock()) {
                        update->latestInstaller.setValue(true);
                        update->progress.setValue(std::nullopt);
                    }
                    done();
                    logUpdaters(QStringLiteral("Copying done"));
                },
            .onError =
                [weakUpdate, done](const QString& error) {
                    stopRun(weakUpdate, done, QStringLiteral("Error copying (%1)").arg(error));
                },
            .onProgress =
                [this, owner = weak_from_this(), weakUpdate, weakDevice, size = double(data.size())](qint64 offset) {
                    if (const auto update = weakUpdate.lock())
                        update->progress.setValue(0.5 + double(offset) / size / 2);
                    if (!owner.expired())
                        reportProgress(weakUpdate, weakDevice);
                },
        });
}

void SoftwareUpdater::reportProgress(const std::weak_ptr<SoftwareUpdate>& update, const std::weak_ptr<Device>& device) {
    const auto liveUpdate = update.lock();
    const auto liveDevice = device.lock();
    if (liveUpdate && liveDevice)
        sendStatusUpdate(CloudStatus::updatingFirmware, *liveUpdate, *liveDevice);
}

}  // namespace quenmar
