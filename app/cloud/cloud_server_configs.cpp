#include "cloud/cloud_server_configs.h"

#include "utils/server_config.h"

namespace quenmar {

const CloudServerConfig& CloudServerConfigs::release() {
    static const CloudServerConfig set(QStringLiteral("release"), ServerConfig::current());
    return set;
}

}  // namespace quenmar
