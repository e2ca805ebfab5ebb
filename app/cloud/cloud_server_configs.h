#pragma once

#include "cloud/cloud_server_config.h"

namespace quenmar {

// The endpoint sets of the cloud service.
class CloudServerConfigs {
public:
    // Built on first read from the server configuration, then fixed.
    static const CloudServerConfig& release();
};

}  // namespace quenmar
