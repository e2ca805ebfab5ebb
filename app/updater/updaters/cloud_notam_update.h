#pragma once

#include <QStringList>
#include <memory>
#include <optional>

#include "cloud/notam.h"
#include "updater/updaters/device_update.h"
#include "utils/streamed_reply.h"

namespace quenmar {

// Whether a device's NOTAM file is due: the descriptor of the file to download
// (none when nothing is due, or after a completed run) and the NOTAM files found on
// the device, which the run replaces. The NOTAM row offers a run while remote is set.
class CloudNotamUpdate : public DeviceUpdate {
public:
    static inline const QString notamTag = QStringLiteral("notam");

    CloudNotamUpdate(std::optional<Notam> remote, QStringList oldFiles);

    QString tag() const override { return notamTag; }
    // Stops the download and ends the run: nothing is written or deleted, and
    // remote stays, so the row offers the download again.
    QCoro::Task<> cancel() override;

    std::optional<Notam> remote;
    // File names in the NOTAM folder.
    QStringList oldFiles;
    // The folder's record read as damaged: the run keeps it aside before replacing it.
    bool recordDamaged = false;
    // The running download's answer; empty until the first run.
    std::unique_ptr<StreamedReply> subscription;
};

}  // namespace quenmar
