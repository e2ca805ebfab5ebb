#include "cloud/cloud_server_configs.h"

#include <deque>
#include <optional>

#include "utils/server_config.h"

namespace quenmar {

const CloudServerConfig& CloudServerConfigs::release() {
    // Earlier sets are kept: clients hold them by reference. Production builds one.
    static std::deque<CloudServerConfig> built;
    static std::optional<ServerConfig> builtFrom;
    if (builtFrom != ServerConfig::current()) {
        builtFrom = ServerConfig::current();
        built.emplace_back(QStringLiteral("release"), *builtFrom);
    }
    return built.back();
}

}  // namespace quenmar
