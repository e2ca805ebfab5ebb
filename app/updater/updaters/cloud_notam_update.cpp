/*
 * Builds a CloudNotamUpdate from the due descriptor and the folder's NOTAM file names.
 */
#include "updater/updaters/cloud_notam_update.h"

namespace quenmar {

CloudNotamUpdate::CloudNotamUpdate(std::optional<Notam> remote, QStringList oldFiles)
    : remote(std::move(remote)), oldFiles(std::move(oldFiles)) {}

}  // namespace quenmar
