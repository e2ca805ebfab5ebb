#pragma once

#include <QStringList>
#include <memory>
#include <optional>

#include "cloud/notam.h"
#include "updater/updaters/subscribed_update.h"
#include "utils/streamed_reply.h"

namespace quenmar {

// Whether a device's NOTAM file is due: the descriptor of the file to download
// (none when nothing is due, or after a completed run) and the NOTAM files found on
// the device, which the run replaces. The NOTAM row offers a run while remote is set.
class CloudNotamUpdate : public SubscribedUpdate {
public:
    static inline const QString notamTag = QStringLiteral("notam");

    CloudNotamUpdate(std::optional<Notam> remote, QStringList oldFiles);

    QString tag() const override { return notamTag; }

    std::optional<Notam> remote;
    // File names in the NOTAM folder.
    QStringList oldFiles;
    // The folder's record read as damaged: the run keeps it aside before replacing it.
    bool recordDamaged = false;
    // The running download's answer; empty until the first run. A cancel lets go of it.
    std::unique_ptr<StreamedReply> download;
};

}  // namespace quenmar
