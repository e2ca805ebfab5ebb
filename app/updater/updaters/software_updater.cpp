#include "updater/updaters/software_updater.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "cloud/cloud_status.h"
#include "cloud/download_manager.h"
#include "toolkit/error.h"
#include "updater/buffered_copier.h"
#include "updater/devices/device.h"
#include "updater/updaters/software_update.h"
#include "updater/updaters/update_run.h"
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
    const auto run =
        std::make_shared<UpdateRun>(shared_from_this(), CloudStatus::updatingFirmware, update, device, std::move(done));
    // An error page must never land on a device as its firmware.
    if (reply->status() < 200 || reply->status() > 299) {
        run->close(QStringLiteral("Error downloading (HTTP status %1)").arg(reply->status()));
        co_return;
    }
    const std::optional<qint64> expected = limits.announced ? limits.announced : reply->contentLength();
    auto buffer = std::make_shared<QByteArray>();
    if (expected)
        reserveWhole(*buffer, std::min(*expected, kMaxReserve));
    const std::weak_ptr<SoftwareUpdate> weakUpdate = update;
    // A download let go of writes nothing, and none of its handlers runs again.
    run->onCancel([weakUpdate] {
        if (const auto update = weakUpdate.lock())
            update->download.reset();
    });
    update->download = std::move(reply);
    // The handlers belong to the update, so they must not keep it or its device alive; nor
    // may they reach an updater that is gone (the run then no longer goes on).
    const std::weak_ptr<Device> weakDevice = device;
    update->download->listen({
        .onData =
            [run, buffer, expected](const QByteArray& block) {
                if (!run->goesOn())
                    return;
                buffer->append(block);
                // Without a length the download shows as started, at 0.
                run->step(expected > 0 ? double(buffer->size()) * 0.5 / double(*expected) : 0.0);
            },
        .onDone =
            [this, run, weakUpdate, weakDevice, buffer, expected] {
                const auto update = weakUpdate.lock();
                const auto device = weakDevice.lock();
                if (!run->goesOn() || !update || !device)
                    return;
                if (buffer->isEmpty() || (expected && buffer->size() != *expected)) {
                    run->close(QStringLiteral("Error downloading (received %1 of %2 bytes)")
                                   .arg(buffer->size())
                                   .arg(expected ? QString::number(*expected) : QStringLiteral("unknown")));
                    return;
                }
                writeToVolume(run, *device, update, std::exchange(*buffer, QByteArray()));
            },
        .onError = [run](const QString& error) { run->close(QStringLiteral("Error downloading (%1)").arg(error)); },
    });
}

void SoftwareUpdater::writeToVolume(const std::shared_ptr<UpdateRun>& run, const Device& device,
                                    const std::shared_ptr<SoftwareUpdate>& update, const QByteArray& data) {
    // Written beside the installer path and put in its place once whole; nothing
    // is written outside the volume (the refusal is logged).
    std::shared_ptr<VolumeFileWriter> file = VolumeFileWriter::open(device.rootPath, installerEntry(device.type));
    if (!file) {
        run->close(QStringLiteral("Error copying (cannot write %1)").arg(installerPath(device)));
        return;
    }
    const auto copier = std::make_shared<BufferedCopier>();
    // The copy reports its cancel after its current chunk, or its last flush.
    run->onCancel([copier] { copier->cancel(); });
    copier->write(
        file, data, 0,
        {
            .onCancel = [run] { run->close(QStringLiteral("Copying cancelled")); },
            .onDone =
                [run, weakUpdate = std::weak_ptr<SoftwareUpdate>(update)] {
                    if (const auto update = weakUpdate.lock())
                        update->latestInstaller.setValue(true);
                    run->close(QStringLiteral("Copying done"));
                },
            .onError = [run](const QString& error) { run->close(QStringLiteral("Error copying (%1)").arg(error)); },
            .onProgress = [run,
                           size = double(data.size())](qint64 offset) { run->step(0.5 + double(offset) / size / 2); },
        });
}

}  // namespace quenmar
