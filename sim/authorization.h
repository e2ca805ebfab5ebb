#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenmar::sim {

// The two schemes of an "Authorization" header that the cloud service takes.
// Scheme names match without regard to case, as HTTP has it.
struct Authorization {
    // True for "basic" and the Base64 text of the client id, ":" and the secret.
    static bool isBasic(std::string_view header, std::string_view clientId, std::string_view clientSecret);
    // The token of a "bearer" header; absent for another scheme or no token.
    static std::optional<std::string> bearerToken(std::string_view header);
};

}  // namespace quenmar::sim
