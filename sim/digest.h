#pragma once

#include <string>
#include <string_view>

namespace quenmar::sim {

// Hexadecimal digests in lower case.
struct Digest {
    static std::string md5Hex(std::string_view bytes);
    static std::string sha256Hex(std::string_view bytes);
};

}  // namespace quenmar::sim
