/*
 * Builds a device's software state from the analysis's values and ties its notifiers to onChange.
 */
#include "updater/updaters/software_update.h"

namespace quenmar {

SoftwareUpdate::SoftwareUpdate(double currentVersion, std::optional<double> latestVersion, bool installerOnVolume,
                               std::optional<qint64> announcedSize)
    : current(currentVersion), latest(latestVersion), latestInstaller(installerOnVolume), installerSize(announcedSize) {
    // progress is already forwarded by the base constructor.
    forwardChanges(current);
    forwardChanges(latest);
    forwardChanges(latestInstaller);
}

}  // namespace quenmar
