/*
 * Derives a device's key from its model and serial, and its credential from that key, using
 * SHA-256 and SHA-512 only, so any process recomputes the same pair without stored state.
 */
#include "sim/device_identity.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "sim/digest.h"

namespace quenmar::sim {

std::string DeviceIdentity::keyFor(std::string_view model, int serial) {
    const std::string seed = std::string(model) + "/" + std::to_string(serial);
    // The key is "qdk-" followed by the first 24 hex digits of the SHA-256 of "model/serial";
    // model tavriB with serial 7 hashes the text "tavriB/7".
    return "qdk-" + Digest::sha256Hex(seed).substr(0, 24);
}

std::string DeviceIdentity::credentialFor(std::string_view key) {
    const std::string seed = "quenmar-sim device credential/" + std::string(key);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(seed.data(), seed.size(), digest, &length, EVP_sha512(), nullptr) != 1)
        throw std::runtime_error("digest failed");
    // The explicit length of 6 keeps the header's zero byte, which a C string would cut off; with
    // the 64 bytes of SHA-512 the credential is 70 bytes long.
    return std::string("QCRD\x01\x00", 6) + std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace quenmar::sim
