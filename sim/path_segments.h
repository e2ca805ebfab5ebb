#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenmar::sim {

// The parts of a request path between slashes: in "/v1/assets/7/files" part 2 is "7".
struct PathSegments {
    // Empty when the path has fewer parts.
    static std::string at(std::string_view path, std::size_t index);
};

}  // namespace quenmar::sim
