/*
 * Encrypts text for the support mail configuration. encrypt pads the plaintext to whole 16-byte
 * blocks, ctr runs AES-256-CTR over the padded bytes through OpenSSL's EVP interface, and the
 * result is Base64-encoded with EVP_EncodeBlock.
 */
#include "sim/mail_cipher.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace quenmar::sim {

namespace {

constexpr std::size_t blockSize = 16;

std::string ctr(const std::string& input, const std::string& key, const std::string& iv) {
    // Checked here so that OpenSSL never reads past a short key or IV.
    if (key.size() != 32 || iv.size() != blockSize)
        throw std::invalid_argument("mail cipher: the key takes 32 bytes and the IV 16");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string output(input.size(), '\0');
    int written = 0;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.data());
    // In counter mode the output is as long as the input, so one EncryptUpdate fills output and no
    // final call is made.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr, keyBytes, ivBytes) != 1 ||
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
                          reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size())) != 1)
        throw std::runtime_error("mail cipher: AES failed");
    return output;
}

}  // namespace

std::string MailCipher::encrypt(const std::string& plaintext, const std::string& key, const std::string& iv) {
    // The padding is 1 to 16 bytes, each holding the count: 20 bytes of text gain 12 bytes of
    // value 12, and 16 bytes gain a whole block.
    const std::size_t padding = blockSize - plaintext.size() % blockSize;
    const std::string padded = plaintext + std::string(padding, static_cast<char>(padding));
    const std::string cipher = ctr(padded, key, iv);
    // EVP_EncodeBlock writes 4 characters per 3 bytes, with "=" padding, plus a terminating zero:
    // 32 bytes need 45, and resize keeps the 44 it reports.
    std::string base64(4 * ((cipher.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                        reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
    base64.resize(static_cast<std::size_t>(length));
    return base64;
}

}  // namespace quenmar::sim
