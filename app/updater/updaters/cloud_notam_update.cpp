#include "updater/updaters/cloud_notam_update.h"

namespace quenmar {

CloudNotamUpdate::CloudNotamUpdate(std::optional<Notam> remote, QStringList oldFiles)
    : remote(std::move(remote)), oldFiles(std::move(oldFiles)) {}

QCoro::Task<> CloudNotamUpdate::cancel() {
    // Its handlers go with it, and with them the unfinished file.
    subscription.reset();
    endRuns();
    co_return;
}

}  // namespace quenmar
