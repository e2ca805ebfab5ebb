#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "utils/network.h"
#include "utils/volume_download.h"

namespace quenmar {

class DeviceManager;
class DeviceType;

// Restores the software files of a Tavri device whose volume has lost them: a
// placeholder of the model's application and a fresh device info file naming the
// model, then the family's two installers, so the volume is known as that model again
// and the device installs its software on its next start.
class Restorer {
public:
    using Callback = std::function<void()>;
    using ProgressCallback = std::function<void(double fraction)>;

    Restorer(QUrl applicationInstaller, QUrl shellInstaller);
    // The family's installers on the maker's download server.
    static Restorer fromDownloadServer();

    // Writes the placeholder and the device info file to the volume at root, then
    // downloads the application installer (progress 0 to 0.5) and the shell installer
    // (0.5 to 1). Completes once the first download has started; ends in exactly one
    // of onDone and onError, which comes before any download when the volume cannot
    // be prepared. deviceManager outlives the task.
    QCoro::Task<> restore(QString root, DeviceManager& deviceManager, const DeviceType& deviceType, Callback onDone,
                          Callback onError, ProgressCallback onProgress = {}) const;

    // Downloads address to file, a path inside the volume at root (downloadToVolume),
    // within this restorer's limits and at the length a HEAD of address announces.
    QCoro::Task<> _download(QUrl address, QString root, QString file, DownloadProgress onProgress) const;

    QUrl applicationInstaller;
    QUrl shellInstaller;
    TransferLimits limits = fileLimits();
};

}  // namespace quenmar
