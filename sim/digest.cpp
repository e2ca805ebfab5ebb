/*
 * Computes MD5 and SHA-256 digests with OpenSSL's one-shot EVP_Digest and writes the digest bytes
 * as lowercase hex, giving 32 characters for MD5 and 64 for SHA-256.
 */
#include "sim/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace quenmar::sim {

namespace {

std::string hexDigest(const EVP_MD* type, std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, type, nullptr) != 1)
        throw std::runtime_error("digest failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so the byte 0xa3 becomes "a3".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0f];
    }
    return text;
}

}  // namespace

std::string Digest::md5Hex(std::string_view bytes) { return hexDigest(EVP_md5(), bytes); }
std::string Digest::sha256Hex(std::string_view bytes) { return hexDigest(EVP_sha256(), bytes); }

}  // namespace quenmar::sim
