/*
 * Base64 encoding and decoding through OpenSSL's EVP block functions.
 */
#include "sim/base64.h"

#include <openssl/evp.h>

namespace quenmar::sim {

std::string Base64::encode(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes. For 5 bytes that is 4*2+1 = 9, trimmed to the 8 returned; empty
    // input gives an empty text.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::optional<std::string> Base64::decode(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    // Whitespace is dropped first, so line-wrapped text decodes.
    for (const char c : text)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            compact += c;
    // What remains must be whole groups of four; an empty text passes and decodes to empty.
    if (compact.size() % 4 != 0)
        return std::nullopt;
    std::string bytes(compact.size() / 4 * 3 + 1, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(compact.data()), static_cast<int>(compact.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t padding = 0;
    // At most two trailing '=' are counted. "QQ==" decodes to 3 bytes, less 2 for padding, leaving
    // 1.
    for (auto c = compact.rbegin(); c != compact.rend() && *c == '=' && padding < 2; ++c)
        ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

}  // namespace quenmar::sim
