/*
 * Takes an Authorization header's credentials for one scheme, then either compares them with Basic
 * client credentials or returns them as a Bearer token.
 */
#include "sim/authorization.h"

#include <algorithm>
#include <cctype>

#include "sim/base64.h"

namespace quenmar::sim {

namespace {

// The credentials after "<scheme> ", or absent when the header has another scheme.
std::optional<std::string_view> credentialsOf(std::string_view header, std::string_view scheme) {
    // The scheme must be followed directly by a space, so "bearer" alone and "bearerx y" give
    // nothing.
    if (header.size() <= scheme.size() || header[scheme.size()] != ' ')
        return std::nullopt;
    // Only the header side is lower-cased, so the scheme must be given in lower case; "BEARER abc"
    // then matches "bearer".
    const bool sameScheme = std::ranges::equal(header.substr(0, scheme.size()), scheme, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    if (!sameScheme)
        return std::nullopt;
    std::string_view credentials = header.substr(scheme.size() + 1);
    // Extra spaces after the scheme are skipped. Credentials that are empty or contain a space are
    // refused.
    credentials.remove_prefix(std::min(credentials.find_first_not_of(' '), credentials.size()));
    if (credentials.empty() || credentials.find(' ') != std::string_view::npos)
        return std::nullopt;
    return credentials;
}

}  // namespace

bool Authorization::isBasic(std::string_view header, std::string_view clientId, std::string_view clientSecret) {
    const auto credentials = credentialsOf(header, "basic");
    // The expected text is encoded and compared, not decoded, so the header must match exactly,
    // padding included.
    return credentials && *credentials == Base64::encode(std::string(clientId) + ":" + std::string(clientSecret));
}

std::optional<std::string> Authorization::bearerToken(std::string_view header) {
    const auto credentials = credentialsOf(header, "bearer");
    if (!credentials)
        return std::nullopt;
    return std::string(*credentials);
}

}  // namespace quenmar::sim
