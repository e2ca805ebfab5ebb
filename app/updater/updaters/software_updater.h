#pragma once

#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "updater/updaters/updater.h"

namespace quenmar {

class ExeInfo;
class SoftwareUpdate;
class UpdateRun;

// Keeps the application software or firmware of every device current: reads the
// maker's version table, finds the version installed on a device, and on request
// downloads the model's installer or firmware file and writes it to the volume,
// from where the device installs it after a restart.
class SoftwareUpdater : public Updater {
public:
    using Versions = std::map<QString, double>;
    using RefreshCallback = std::function<void(const Versions& versions)>;

    SoftwareUpdater(std::shared_ptr<ExeInfo> exeInfo, RefreshCallback onRefresh = {});

    QString tag() const override;
    QCoro::Task<> refresh() override;
    QCoro::Task<> analyse(std::shared_ptr<Device> device) override;
    // Completes once the download has started; the rest runs on its own. A cancel
    // stops the download (nothing is written) or the copy (it ends after its
    // current chunk).
    QCoro::Task<> runUpdate(std::shared_ptr<Device> device, std::function<void()> done) override;

    // What the analysis learns of a device's installer.
    struct InstallerCheck {
        // A complete copy of the remote file lies at the installer path.
        bool onVolume = false;
        // The remote file's length as its server announces it.
        std::optional<qint64> announcedSize;
    };

    QUrl installerUri(const Device& device) const;
    QString installerPath(const Device& device) const;
    // Asks the server for the installer's length, and whether a complete copy of
    // it lies at the installer path.
    QCoro::Task<InstallerCheck> installerExists(const Device& device) const;
    std::optional<double> loadSoftwareVersion(const Device& device) const;

    // Version key to latest version; filled by refresh, never cleared.
    Versions versions;
    // Called after every successful refresh with versions itself.
    RefreshCallback onRefresh;

private:
    // The copy of a whole download to the volume, the second half of the run.
    void writeToVolume(const std::shared_ptr<UpdateRun>& run, const Device& device,
                       const std::shared_ptr<SoftwareUpdate>& update, const QByteArray& data);

    std::shared_ptr<ExeInfo> exeInfo_;
};

}  // namespace quenmar
