#pragma once

#include <memory>
#include <optional>

#include "updater/updaters/subscribed_update.h"
#include "utils/streamed_reply.h"

namespace quenmar {

// The software of one device: the installed and the latest version, and whether
// a complete installer of the latest version already lies on the volume.
class SoftwareUpdate : public SubscribedUpdate {
public:
    static inline const QString softwareTag = QStringLiteral("software");

    SoftwareUpdate(double currentVersion, std::optional<double> latestVersion, bool installerOnVolume,
                   std::optional<qint64> announcedSize = std::nullopt);

    QString tag() const override { return softwareTag; }

    toolkit::ValueNotifier<double> current;
    toolkit::ValueNotifier<std::optional<double>> latest;
    toolkit::ValueNotifier<bool> latestInstaller;
    // The installer's length as the server announced it to the analysis: a download
    // of any other length is not written.
    const std::optional<qint64> installerSize;

    // The answer of the running download; a cancel lets go of it.
    std::unique_ptr<StreamedReply> download;
};

}  // namespace quenmar
