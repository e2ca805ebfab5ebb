#pragma once

#include <map>
#include <string>

namespace quenmar::sim {

// The maker's version table: a page template whose assignment lines name the
// latest version of each version key.
struct VersionTable {
    static std::string render(const std::map<std::string, std::string>& versions);
};

}  // namespace quenmar::sim
