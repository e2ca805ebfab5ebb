/*
 * Holds the cloud service's changing world behind one mutex: an immutable content snapshot that is
 * replaced whole on each change, plus tokens, pairing codes and uploads. Readers keep the snapshot
 * they were given even after an update swaps in a new one. Every change to tokens, pairings or
 * content ends in saveGrants, which rewrites the grants file once keepGrantsIn has set one.
 * keepGrantsIn reads an earlier run's file back into those same stores.
 */
#include "sim/cloud_state.h"

#include <openssl/rand.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sim/whole_file.h"

namespace quenmar::sim {

CloudState::CloudState(CloudContent content) : content_(std::make_shared<const CloudContent>(std::move(content))) {}

std::shared_ptr<const CloudContent> CloudState::content() const {
    std::lock_guard lock(mutex_);
    return content_;
}

void CloudState::update(const std::function<void(CloudContent&)>& change) {
    std::lock_guard lock(mutex_);
    // Copy-on-write: change works on a private copy, so snapshots already handed out never see a
    // half-done change.
    auto next = std::make_shared<CloudContent>(*content_);
    change(*next);
    content_ = std::move(next);
    // Saved here because a change may pair or unpair devices, and the grants file records paired
    // devices.
    saveGrants();
}

std::string CloudState::issueToken(TokenGrant grant) {
    std::lock_guard lock(mutex_);
    std::string token = nextSecret("kvt_");
    tokens_[token] = std::move(grant);
    saveGrants();
    return token;
}

std::optional<TokenGrant> CloudState::grant(const std::string& token) const {
    std::lock_guard lock(mutex_);
    const auto found = tokens_.find(token);
    if (found == tokens_.end())
        return std::nullopt;
    return found->second;
}

void CloudState::revokeTokens() {
    std::lock_guard lock(mutex_);
    tokens_.clear();
    saveGrants();
}

std::string CloudState::startPairing(const std::string& deviceKey) {
    std::lock_guard lock(mutex_);
    // A pairing code is the bare hex secret, while tokens carry the "kvt_" prefix.
    std::string code = nextSecret("");
    pairings_[code] = deviceKey;
    // With autoPair, the device is paired in the same locked step, before the code is returned.
    if (content_->autoPair) {
        auto next = std::make_shared<CloudContent>(*content_);
        pair(*next, deviceKey);
        content_ = std::move(next);
    }
    saveGrants();
    return code;
}

std::optional<std::string> CloudState::completePairing(const std::string& code) {
    std::lock_guard lock(mutex_);
    const auto found = pairings_.find(code);
    if (found == pairings_.end())
        return std::nullopt;
    auto next = std::make_shared<CloudContent>(*content_);
    // When there is no account, the content stays unchanged and the code stays open. After a
    // success the code also remains in pairings_, so completing it again pairs the device again.
    if (!pair(*next, found->second))
        return std::nullopt;
    content_ = std::move(next);
    saveGrants();
    return found->second;
}

bool CloudState::pair(CloudContent& content, const std::string& deviceKey) {
    if (content.accounts.empty())
        return false;
    // A device the service has not seen carries the credential make-volume wrote.
    if (!content.device(deviceKey))
        content.devices.push_back(CloudDevice::unpaired(deviceKey));
    // The device goes to browserAccount, or to the first account when that is unset. Pairing an
    // already paired device moves it to that account.
    content.device(deviceKey)->account = content.browserAccount.value_or(content.accounts.front().id);
    return true;
}

bool CloudState::addUpload(FlightUpload upload) {
    std::lock_guard lock(mutex_);
    // Duplicates are judged per account: the same hash under another account is still kept.
    const bool duplicate = std::ranges::any_of(
        uploads_, [&](const FlightUpload& kept) { return kept.account == upload.account && kept.hash == upload.hash; });
    if (duplicate)
        return false;
    uploads_.push_back(std::move(upload));
    return true;
}

std::vector<FlightUpload> CloudState::uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

void CloudState::keepGrantsIn(std::filesystem::path file) {
    std::lock_guard lock(mutex_);
    grantsFile_ = std::move(file);
    // A missing file is written at once from the current state, so a first run still leaves a
    // grants file behind.
    std::ifstream in(grantsFile_, std::ios::binary);
    if (!in) {
        saveGrants();
        return;
    }
    try {
        const auto document = nlohmann::json::parse(in);
        for (const auto& token : document.at("tokens")) {
            TokenGrant grant{token.at("device").get<std::string>(), std::nullopt};
            if (!token.at("account").is_null())
                grant.account = token.at("account").get<std::uint64_t>();
            tokens_[token.at("token").get<std::string>()] = std::move(grant);
        }
        for (const auto& pairing : document.at("pairings"))
            pairings_[pairing.at("code").get<std::string>()] = pairing.at("device").get<std::string>();
        auto next = std::make_shared<CloudContent>(*content_);
        for (const auto& paired : document.at("paired")) {
            const auto key = paired.at("device").get<std::string>();
            // Devices from the file that the content lacks are first added unpaired, which gives
            // them the credential for their key, and then get their account.
            if (!next->device(key))
                next->devices.push_back(CloudDevice::unpaired(key));
            next->device(key)->account = paired.at("account").get<std::uint64_t>();
        }
        content_ = std::move(next);
    } catch (const std::exception& error) {
        // A missing member or a wrong type stops start-up with the file's path in the message.
        // Tokens and pairings read before the failure stay in place, but the content is not
        // replaced.
        throw std::runtime_error("unusable cloud grants in " + grantsFile_.string() + ": " + error.what());
    }
}

void CloudState::saveGrants() const {
    if (grantsFile_.empty())
        return;
    nlohmann::ordered_json document = {
        {"tokens", nlohmann::ordered_json::array()},
        {"pairings", nlohmann::ordered_json::array()},
        {"paired", nlohmann::ordered_json::array()},
    };
    for (const auto& [token, grant] : tokens_) {
        document["tokens"].push_back({{"token", token},
                                      {"device", grant.deviceKey},
                                      {"account", grant.account ? nlohmann::ordered_json(*grant.account) : nullptr}});
    }
    for (const auto& [code, device] : pairings_)
        document["pairings"].push_back({{"code", code}, {"device", device}});
    for (const auto& device : content_->devices) {
        if (device.account)
            document["paired"].push_back({{"device", device.key}, {"account", *device.account}});
    }
    // The replace handler writes invalid UTF-8 as replacement characters instead of throwing.
    WholeFile::write(grantsFile_, document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n',
                     WholeFile::Access::ownerOnly);
}

std::string CloudState::nextSecret(const char* prefix) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random bytes");
    static constexpr char hex[] = "0123456789abcdef";
    std::string secret = prefix;
    for (const unsigned char byte : bytes) {
        // Each byte becomes two lowercase hex digits, high nibble first, so a secret is 32 hex
        // characters after its prefix.
        secret += hex[byte >> 4];
        secret += hex[byte & 0x0f];
    }
    return secret;
}

}  // namespace quenmar::sim
