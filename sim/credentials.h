#pragma once

#include <filesystem>
#include <string>

namespace quenmar::sim {

// The secrets the app and the simulated servers share. The simulator makes its own
// and writes them into servers.json, so the app never needs its built-in values.
struct Credentials {
    std::string clientId;      // 35 characters
    std::string clientSecret;  // 64 characters
    std::string grantType;
    std::string hashidsSalt;       // 20 characters
    std::string hashidsMinLength;  // 2 decimal digits
    std::string hashidsAlphabet;   // the 62 letters and digits, shuffled
    std::string notamKey;          // 20 characters
    std::string mailKey;           // 32 characters, used as its UTF-8 bytes
    std::string mailIv;            // 16 bytes

    static Credentials generate();
    // The credentials in file; generated and written there when it does not exist, so a
    // simulator restarted on the same state folder keeps what a running app was given.
    static Credentials keptIn(const std::filesystem::path& file);
};

}  // namespace quenmar::sim
