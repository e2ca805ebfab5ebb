/*
 * Supplies the secrets shared by the app and the simulated servers, either read from a JSON file
 * or, when that file cannot be opened, freshly generated and written there. Generated text draws
 * each character from the 62 letters and digits with an unbiased bounded draw on OpenSSL's
 * RAND_bytes, and the Hashids alphabet is a random permutation of the same 62. One visitor walks
 * the string members in a fixed order for both writing and reading, so the two directions stay
 * matched; the binary IV is handled separately as Base64.
 */
#include "sim/credentials.h"

#include <openssl/rand.h>

#include <fstream>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "sim/base64.h"
#include "sim/whole_file.h"

namespace quenmar::sim {

namespace {

constexpr std::string_view alphanumerics = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::uint32_t randomBelow(std::uint32_t bound) {
    // Rejection sampling keeps every value equally likely.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    std::uint32_t value = 0;
    do {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
            throw std::runtime_error("no random bytes");
    } while (value >= limit);
    return value % bound;
}

std::string randomText(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += alphanumerics[randomBelow(alphanumerics.size())];
    return text;
}

std::string shuffled(std::string text) {
    for (std::size_t i = text.size(); i > 1; --i)
        std::swap(text[i - 1], text[randomBelow(static_cast<std::uint32_t>(i))]);
    return text;
}

// The members in a fixed order, for both directions.
template <typename Visit>
void eachMember(Credentials& credentials, Visit visit) {
    // Only string members are visited; mailIv holds raw bytes and is written and read on its own
    // as Base64.
    visit("client_id", credentials.clientId);
    visit("client_secret", credentials.clientSecret);
    visit("grant_type", credentials.grantType);
    visit("hashids_salt", credentials.hashidsSalt);
    visit("hashids_min_length", credentials.hashidsMinLength);
    visit("hashids_alphabet", credentials.hashidsAlphabet);
    visit("notam_key", credentials.notamKey);
    visit("mail_key", credentials.mailKey);
}

}  // namespace

Credentials Credentials::keptIn(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Any failure to open, not only a missing file, leads here, and the file is then written over
    // with new values.
    if (!in) {
        Credentials made = generate();
        nlohmann::ordered_json document;
        // ordered_json keeps insertion order, so the file lists the members in the visitor's
        // order.
        eachMember(made, [&](const char* name, std::string& value) { document[name] = value; });
        document["mail_iv"] = Base64::encode(made.mailIv);
        // The file is made readable by its owner only because it holds the secrets.
        WholeFile::write(file, document.dump(2) + '\n', WholeFile::Access::ownerOnly);
        return made;
    }
    try {
        const auto document = nlohmann::json::parse(in);
        Credentials kept;
        // at() throws on a missing member and get<std::string> throws on a non-string; both are
        // caught below and rethrown with the file's path.
        eachMember(kept, [&](const char* name, std::string& value) { value = document.at(name).get<std::string>(); });
        // A Base64 text that does not decode becomes an empty string, which the length check then
        // rejects.
        kept.mailIv = Base64::decode(document.at("mail_iv").get<std::string>()).value_or("");
        if (kept.mailIv.size() != 16)
            throw std::runtime_error("mail_iv is not 16 bytes");
        return kept;
    } catch (const std::exception& error) {
        throw std::runtime_error("unusable credentials in " + file.string() + ": " + error.what());
    }
}

Credentials Credentials::generate() {
    Credentials credentials;
    credentials.clientId = randomText(35);
    credentials.clientSecret = randomText(64);
    credentials.grantType = "https://api.kivara.cloud/grants/device";
    credentials.hashidsSalt = randomText(20);
    credentials.hashidsMinLength = "10";
    credentials.hashidsAlphabet = shuffled(std::string(alphanumerics));
    credentials.notamKey = randomText(20);
    credentials.mailKey = randomText(32);
    credentials.mailIv.resize(16);
    // The IV is 16 raw random bytes, not text drawn from the alphabet.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(credentials.mailIv.data()), 16) != 1)
        throw std::runtime_error("no random bytes");
    return credentials;
}

}  // namespace quenmar::sim
