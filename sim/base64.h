#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenmar::sim {

// Standard Base64 (RFC 4648 alphabet, filled up with "=").
struct Base64 {
    static std::string encode(std::string_view bytes);
    // Line breaks and blanks between the characters are skipped, as MIME wraps
    // its Base64; null for anything else that is not Base64.
    static std::optional<std::string> decode(std::string_view text);
};

}  // namespace quenmar::sim
