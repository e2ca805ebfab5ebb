#pragma once

#include <string>

namespace quenmar::sim {

// The cipher of the support mail configuration: PKCS#7 padding, AES-256 in
// counter mode with the configured key and IV, then standard Base64.
struct MailCipher {
    static std::string encrypt(const std::string& plaintext, const std::string& key, const std::string& iv);
};

}  // namespace quenmar::sim
