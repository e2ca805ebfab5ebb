#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "cloud/collection.h"
#include "cloud/sync_history.h"
#include "updater/updaters/subscribed_update.h"

namespace quenmar {

class Account;

// The waypoint collections of one device: what its run fetches and deletes. Items
// leave the lists as the run takes them, so a cancelled or failed run leaves only
// what it has not done.
class CloudCollectionUpdate : public SubscribedUpdate {
public:
    static inline const QString downloadTag = QStringLiteral("download");

    CloudCollectionUpdate(std::vector<Collection> toDownload, QStringList toDelete, SyncHistory syncHistory,
                          std::shared_ptr<const Account> account);

    QString tag() const override { return downloadTag; }

    // In the cloud's listing order.
    std::vector<Collection> toDownload;
    // Names of local waypoint files that no collection names, in listing order.
    QStringList toDelete;
    // The folder's sync record, as read by the analysis and kept by the run.
    SyncHistory syncHistory;
    // The account of the analysis, which the run fetches with.
    std::shared_ptr<const Account> account;
};

}  // namespace quenmar
