#pragma once

#include <string>
#include <string_view>

namespace quenmar::sim {

// Standard Base64 (RFC 4648 alphabet, filled up with "=").
struct Base64 {
    static std::string encode(std::string_view bytes);
};

}  // namespace quenmar::sim
