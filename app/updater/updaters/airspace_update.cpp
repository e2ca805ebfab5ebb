/*
 * Takes the files to copy and hands both notifiers to forwardChanges.
 */
#include "updater/updaters/airspace_update.h"

namespace quenmar {

AirspaceUpdate::AirspaceUpdate(AirspaceMap toCopy) : airspaces(std::move(toCopy)) {
    forwardChanges(airspaces);
    forwardChanges(currentFile);
}

}  // namespace quenmar
