#include "sim/credentials.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <utility>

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

}  // namespace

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
    if (RAND_bytes(reinterpret_cast<unsigned char*>(credentials.mailIv.data()), 16) != 1)
        throw std::runtime_error("no random bytes");
    return credentials;
}

}  // namespace quenmar::sim
