#include "updater/updaters/cloud_flight_update.h"

namespace quenmar {

CloudFlightUpdate::CloudFlightUpdate(std::vector<Flight> toUpload, UploadHistory uploadHistory,
                                     std::shared_ptr<const Account> account)
    : toUpload(std::move(toUpload)), uploadHistory(std::move(uploadHistory)), account(std::move(account)) {}

}  // namespace quenmar
