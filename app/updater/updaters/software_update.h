#pragma once

#include <memory>
#include <optional>

#include "updater/buffered_copier.h"
#include "updater/updaters/device_update.h"
#include "utils/streamed_reply.h"

namespace quenmar {

// The software of one device: the installed and the latest version, and whether
// a complete installer of the latest version already lies on the volume.
class SoftwareUpdate : public DeviceUpdate {
public:
    static inline const QString softwareTag = QStringLiteral("software");

    SoftwareUpdate(double currentVersion, std::optional<double> latestVersion, bool installerOnVolume,
                   std::optional<qint64> announcedSize = std::nullopt);

    QString tag() const override { return softwareTag; }
    // Stops the download (nothing is written) or the copy (it ends after its
    // current chunk) and ends the run.
    QCoro::Task<> cancel() override;

    toolkit::ValueNotifier<double> current;
    toolkit::ValueNotifier<std::optional<double>> latest;
    toolkit::ValueNotifier<bool> latestInstaller;
    // The installer's length as the server announced it to the analysis: a download
    // of any other length is not written.
    const std::optional<qint64> installerSize;

    // The download and the copy of the last run.
    std::unique_ptr<StreamedReply> subscription;
    std::shared_ptr<BufferedCopier> copier;
};

}  // namespace quenmar
