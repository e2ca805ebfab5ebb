#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/credentials.h"

namespace quenmar::sim {

// The servers.json that points the app at the simulator (docs/servers.md).
struct ServersFile {
    // addresses: servers.json member -> base address; caCertificate may be empty (plain HTTP).
    static nlohmann::ordered_json document(const std::map<std::string, std::string>& addresses,
                                           const Credentials& credentials, const std::string& caCertificate);
    // Written whole under a temporary name and renamed, so a reader never sees half of it.
    static void write(const std::filesystem::path& path, const nlohmann::ordered_json& document);
};

}  // namespace quenmar::sim
