#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/cloud_content.h"

namespace quenmar::sim {

// What an access token stands for: the device that obtained it and, for a
// sign-in, the account it acts for (a pairing token has none).
struct TokenGrant {
    std::string deviceKey;
    std::optional<std::uint64_t> account;
};

// A flight log the flight server accepted.
struct FlightUpload {
    std::uint64_t account = 0;
    std::string deviceKey;
    std::string filename;
    std::string hash;  // SHA-256 of the bytes, standard Base64 without "="
    std::string bytes;
    bool mine = false;
};

// The cloud service's world: the seeded content, and what the servers add to it
// (tokens, pairings, uploads). Thread-safe.
class CloudState {
public:
    explicit CloudState(CloudContent content = CloudContent::defaults());

    // A snapshot; servers take one per request.
    std::shared_ptr<const CloudContent> content() const;
    void update(const std::function<void(CloudContent&)>& change);

    std::string issueToken(TokenGrant grant);
    std::optional<TokenGrant> grant(const std::string& token) const;
    // Every token handed out so far is refused from now on.
    void revokeTokens();

    // Returns the code of the pairing page; with autoPair the device is paired at once.
    std::string startPairing(const std::string& deviceKey);
    // Pairs the device of a pairing code with the browser's account. Returns the
    // device key, or absent for an unknown code or when there is no account.
    std::optional<std::string> completePairing(const std::string& code);

    // False, and nothing kept, when the account already holds a flight with that hash.
    bool addUpload(FlightUpload upload);
    std::vector<FlightUpload> uploads() const;

    // From now on keeps the grants (tokens, open pairing codes, paired devices) in file,
    // first taking over those an earlier run kept there: a service restarted under a
    // running app still knows its sign-ins. Uploads are not kept.
    void keepGrantsIn(std::filesystem::path file);

private:
    // False when there is no account to pair with.
    static bool pair(CloudContent& content, const std::string& deviceKey);
    static std::string nextSecret(const char* prefix);
    // Called with the mutex held.
    void saveGrants() const;

    mutable std::mutex mutex_;
    std::shared_ptr<const CloudContent> content_;
    std::map<std::string, TokenGrant> tokens_;
    std::map<std::string, std::string> pairings_;  // code -> device key
    std::vector<FlightUpload> uploads_;
    std::filesystem::path grantsFile_;
};

}  // namespace quenmar::sim
