#include "updater/updaters/software_update.h"

namespace quenmar {

SoftwareUpdate::SoftwareUpdate(double currentVersion, std::optional<double> latestVersion, bool installerOnVolume,
                               std::optional<qint64> announcedSize)
    : current(currentVersion), latest(latestVersion), latestInstaller(installerOnVolume), installerSize(announcedSize) {
    forwardChanges(current);
    forwardChanges(latest);
    forwardChanges(latestInstaller);
}

QCoro::Task<> SoftwareUpdate::cancel() {
    if (subscription) {
        subscription->cancel();
        subscription.reset();  // lets go of what was downloaded so far
    }
    if (copier)
        copier->cancel();
    endRuns();
    co_return;
}

}  // namespace quenmar
