/*
 * Builds the servers.json document from server addresses and shared credentials and writes it
 * owner-only through WholeFile. Address members come first in the map's key order, then the
 * credential members, then the CA certificate when there is one.
 */
#include "sim/servers_file.h"

#include "sim/whole_file.h"

namespace quenmar::sim {

namespace {

std::string hex(const std::string& bytes) {
    // Lowercase hex, two digits per byte, high nibble first: the byte 0x3f becomes "3f".
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

}  // namespace

nlohmann::ordered_json ServersFile::document(const std::map<std::string, std::string>& addresses,
                                             const Credentials& credentials, const std::string& caCertificate) {
    // ordered_json keeps insertion order, so the file lists members in the order they are set.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [member, url] : addresses)
        document[member] = url;
    document["cloud_grant_type"] = credentials.grantType;
    document["cloud_client_id"] = credentials.clientId;
    document["cloud_client_secret"] = credentials.clientSecret;
    document["hashids_salt"] = credentials.hashidsSalt;
    document["hashids_min_length"] = credentials.hashidsMinLength;
    document["hashids_alphabet"] = credentials.hashidsAlphabet;
    document["notam_key"] = credentials.notamKey;
    document["mail_key"] = credentials.mailKey;
    document["mail_iv"] = hex(credentials.mailIv);
    // An empty certificate leaves the member out, which marks plain HTTP.
    if (!caCertificate.empty())
        document["ca_certificate"] = caCertificate;
    return document;
}

void ServersFile::write(const std::filesystem::path& path, const nlohmann::ordered_json& document) {
    // It carries the shared secrets.
    WholeFile::write(path, document.dump(2) + '\n', WholeFile::Access::ownerOnly);
}

}  // namespace quenmar::sim
