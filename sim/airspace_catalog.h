#pragma once

#include <string>
#include <vector>

namespace quenmar::sim {

// The airspace lists and the files they name.
struct AirspaceCatalog {
    static std::string list(const std::vector<std::string>& names);
    // The contents of a listed file; the same name always gives the same bytes.
    static std::string file(const std::string& name);
};

}  // namespace quenmar::sim
