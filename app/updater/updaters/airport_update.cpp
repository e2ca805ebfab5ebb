/*
 * Uses isUpdated as the first value of updated.
 */
#include "updater/updaters/airport_update.h"

namespace quenmar {

AirportUpdate::AirportUpdate(bool isUpdated) : updated(isUpdated) {}

}  // namespace quenmar
