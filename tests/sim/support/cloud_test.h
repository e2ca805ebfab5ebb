/*
 * Fixture for the cloud tests: a simulator with freshly generated credentials, except that the
 * salt, minimum length and alphabet are fixed so account 1 hashes to a known string. It also
 * provides helpers that build the token requests a device sends. The constructor replaces all
 * cloud content with a single account. signIn and pair post multipart forms to the account
 * server's /oauth2/token with Basic client authorization, and tokenOf and getWith chain a sign-in
 * into bearer requests. Members are declared so that folder exists before sim and sim before http,
 * because each is built from the one before.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/base64.h"
#include "sim/device_identity.h"
#include "sim/simulator.h"
#include "support/http_client.h"
#include "support/temporary_folder.h"

// A simulator whose cloud uses the published Hashids test salt and alphabet, and
// the requests a device sends to it.
class CloudTest : public ::testing::Test {
protected:
    static constexpr std::uint64_t accountId = 1;
    static constexpr const char* accountHash = "gB0NV05e";  // 1 with "this is my salt", minimum length 8

    // Runs after the members are built, so sim exists; assigning {} first discards any content the
    // simulator started with.
    CloudTest() {
        cloud().update([](quenmar::sim::CloudContent& content) {
            content = {};
            content.accounts = {{accountId, "ada@example.com", "Ada", "Glider", {}, {}}};
        });
    }

    quenmar::sim::CloudState& cloud() { return sim.state().cloud(); }
    const quenmar::sim::Credentials& credentials() { return sim.state().credentials(); }
    std::string url(const std::string& server, const std::string& path) const { return sim.url(server) + path; }

    // The generated client id and secret, joined with a colon and Base64-encoded.
    std::string basicAuthorization() {
        return "Authorization: basic " +
               quenmar::sim::Base64::encode(credentials().clientId + ":" + credentials().clientSecret);
    }
    // The form fields every token request carries.
    std::vector<FormPart> tokenForm() {
        // A vector of the form fields shared by signIn and pair; each caller appends its own key
        // fields to a copy.
        return {{"grant_type", credentials().grantType, ""}, {"redirect_uri", "kvcloud://kivara", ""}};
    }
    // Uses the credential DeviceIdentity derives from the key; the second overload lets a test
    // send any other credential.
    HttpResult signIn(const std::string& key) { return signIn(key, quenmar::sim::DeviceIdentity::credentialFor(key)); }
    HttpResult signIn(const std::string& key, const std::string& credential) {
        auto form = tokenForm();
        form.push_back({"key", key, ""});
        // The non-empty filename makes this a file part named device.cred with type
        // application/octet-stream.
        form.push_back({"credential", credential, "device.cred"});
        return http.postForm(url("account", "/oauth2/token"), form, {basicAuthorization()});
    }
    // Sends only device_key with no credential, unlike signIn.
    HttpResult pair(const std::string& key) {
        auto form = tokenForm();
        form.push_back({"device_key", key, ""});
        return http.postForm(url("account", "/oauth2/token"), form, {basicAuthorization()});
    }
    // The access token of a successful sign-in.
    std::string tokenOf(const std::string& key) {
        const HttpResult answer = signIn(key);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return json(answer).value("access_token", "");
    }
    HttpResult getWith(const std::string& token, const std::string& address) {
        return http.get(address, {"Authorization: Bearer " + token});
    }
    // With allow_exceptions false, a body that is not JSON yields a discarded value instead of
    // throwing.
    static nlohmann::json json(const HttpResult& answer) { return nlohmann::json::parse(answer.body, nullptr, false); }

    TemporaryFolder folder;
    quenmar::sim::Simulator sim{options(folder.path() / "state")};
    HttpClient http{sim.caCertificateFile().string()};

private:
    // Keeps every other generated credential and overrides only the Hashids settings; the minimum
    // length is given as the string "08".
    static quenmar::sim::SimulatorOptions options(const std::filesystem::path& stateDir) {
        quenmar::sim::SimulatorOptions options;
        options.stateDir = stateDir;
        auto credentials = quenmar::sim::Credentials::generate();
        credentials.hashidsSalt = "this is my salt";
        credentials.hashidsMinLength = "08";
        credentials.hashidsAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
        options.credentials = credentials;
        return options;
    }
};
