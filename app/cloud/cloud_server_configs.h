#pragma once

#include "cloud/cloud_server_config.h"

namespace quenmar {

// The endpoint sets of the cloud service.
class CloudServerConfigs {
public:
    // Built from the current server configuration; built again when that changes. A set
    // handed out once stays valid for the whole run.
    static const CloudServerConfig& release();
};

}  // namespace quenmar
