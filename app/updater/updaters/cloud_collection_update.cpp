/*
 * Builds the collection update by moving in the work lists, the sync record and the account taken
 * by the analysis, checking none of them.
 */
#include "updater/updaters/cloud_collection_update.h"

namespace quenmar {

CloudCollectionUpdate::CloudCollectionUpdate(std::vector<Collection> toDownload, QStringList toDelete,
                                             SyncHistory syncHistory, std::shared_ptr<const Account> account)
    : toDownload(std::move(toDownload)),
      toDelete(std::move(toDelete)),
      syncHistory(std::move(syncHistory)),
      account(std::move(account)) {}

}  // namespace quenmar
