/*
 * Drives the simulated account service over HTTP through the CloudTest fixture. Each test first
 * reshapes the shared cloud content with cloud().update, then gets a device token and checks what
 * the account, device, integration, token and pairing endpoints answer. tokenOf only yields a
 * token for a device paired to an account, while pair and signIn exercise the steps before pairing
 * is complete. The table-driven tests start from a request that works and change one part of it
 * per row, so each row stands for one reason to refuse.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/cloud_test.h"

using quenmar::sim::CloudContent;
using quenmar::sim::CloudDevice;
using quenmar::sim::DeviceIdentity;

namespace {

// One device key for every test here, made by DeviceIdentity::keyFor from the two given arguments;
// the token tests derive the matching credential from this same key with credentialFor.
const std::string deviceKey = DeviceIdentity::keyFor("tavriB", 123);

}  // namespace

TEST_F(CloudTest, PairedDeviceSignsInAndReadsItsAccountDevicesAndIntegrations) {
    // Gives the first account one integration and pairs this device to it with non-default
    // settings, next to an unpaired device that must not appear in the account's device list.
    cloud().update([](CloudContent& content) {
        content.accounts[0].integrations = {{"notam", "gpsaerodata", "ada.glider", "{}"}};
        auto device = CloudDevice::paired(deviceKey, accountId);
        // igcUpload is turned off so the settings check can tell a seeded value from a default;
        // cupDownload is left alone and is expected to read true.
        device.igcUpload = false;
        device.selectedMaps = {"alps"};
        device.selectedWeatherMaps = {"alps-wind", "alps-thermal"};
        content.devices = {device, CloudDevice::unpaired("qdk-other")};
    });
    const std::string token = tokenOf(deviceKey);
    ASSERT_FALSE(token.empty());

    // The service reports the fixture's accountHash as the id, not the numeric accountId the
    // content was seeded with.
    const auto account = json(getWith(token, url("account", "/v1/accounts/me")));
    EXPECT_EQ(account["id"], accountHash);
    EXPECT_EQ(account["email"], "ada@example.com");
    EXPECT_EQ(account["first_name"], "Ada");
    EXPECT_EQ(account["last_name"], "Glider");

    // The device list is reached by following the rel:devices link from the account answer rather
    // than a fixed path, so that link is checked as well.
    const auto devices = json(getWith(token, account["_links"]["rel:devices"]["href"]));
    const auto& list = devices["_embedded"]["rel:devices"];
    ASSERT_EQ(list.size(), 1u);  // only the account's own devices
    EXPECT_EQ(list[0]["device_key"], deviceKey);
    ASSERT_TRUE(list[0]["settings"].is_string());  // a JSON document inside a JSON string
    const auto settings = nlohmann::json::parse(list[0]["settings"].get<std::string>());
    EXPECT_EQ(settings["igcUpload"], false);
    EXPECT_EQ(settings["cupDownload"], true);
    // selectedMaps, seeded as plain keys, come back as objects with a key field under the name
    // selectedKivaraMaps; the weather maps take the same shape and keep their order.
    EXPECT_EQ(settings["selectedKivaraMaps"], nlohmann::json::parse(R"([{"key":"alps"}])"));
    EXPECT_EQ(settings["selectedWeatherMaps"],
              nlohmann::json::parse(R"([{"key":"alps-wind"},{"key":"alps-thermal"}])"));
    const auto& links = list[0]["_links"];
    // The frontend link must be /devices/<key> on the frontend server and must answer 200 to a
    // request without a token.
    EXPECT_EQ(links["rel:uri_frontend"]["href"], url("frontend", "/devices/" + deviceKey));
    EXPECT_EQ(http.get(links["rel:uri_frontend"]["href"]).status, 200);
    // Both catalogues are fetched with plain GETs, so they must be reachable without the bearer
    // token.
    for (const char* relation : {"rel:uri_maps", "rel:uri_weather"}) {
        const auto catalogue = json(http.get(links[relation]["href"]));  // no authorisation needed
        EXPECT_EQ(catalogue["type"], "FeatureCollection") << relation;
    }

    // With v=2, each seeded integration comes back as an object with type, provider, username and
    // response, taken from the seed in that order.
    const auto integrations = json(getWith(token, url("account", "/v1/accounts/me/integrations?v=2")));
    EXPECT_EQ(integrations["integrations"],
              nlohmann::json::parse(
                  R"([{"type":"notam","provider":"gpsaerodata","username":"ada.glider","response":"{}"}])"));
}

TEST_F(CloudTest, TokenEndpointRefusesWhatItCannotCheck) {
    // Only the paired device and one unpaired device exist, so the unpaired row presents a key the
    // service knows but has tied to no account.
    cloud().update([](CloudContent& content) {
        content.devices = {CloudDevice::paired(deviceKey, accountId), CloudDevice::unpaired("qdk-unpaired")};
    });
    struct Case {
        const char* what;
        std::function<void(std::vector<FormPart>&, std::string&)> change;  // of the form and the authorisation
        long status;
        const char* error;
    };
    // Overwrites every part whose name matches. It adds nothing for a name the form lacks, so a
    // row can only change parts the base form already carries.
    const auto replace = [](std::vector<FormPart>& form, const FormPart& part) {
        for (FormPart& old : form) {
            if (old.name == part.name)
                old = part;
        }
    };
    // A null error means the row checks only the status, as for the credential sent as a plain
    // field. The wrong-secret row flips the lowest bit of the last character of the Basic header,
    // so the header stays well formed and only the secret is wrong.
    const Case cases[] = {
        {"as sent", [](auto&, auto&) {}, 200, nullptr},
        {"wrong secret", [](auto&, std::string& authorization) { authorization.back() ^= 1; }, 401, "invalid_client"},
        {"no authorisation", [](auto&, std::string& authorization) { authorization = "X-None: 1"; }, 401,
         "invalid_client"},
        {"wrong grant type",
         [&](auto& form, auto&) {
             replace(form, {"grant_type", "password", ""});
         },
         400, "unsupported_grant_type"},
        {"wrong redirect",
         [&](auto& form, auto&) {
             replace(form, {"redirect_uri", "https://evil", ""});
         },
         400, "invalid_request"},
        {"wrong credential",
         [&](auto& form, auto&) {
             // The third FormPart member names a file, so the credential still travels as a file
             // part; only its content is forged.
             replace(form, {"credential", "forged", "device.cred"});
         },
         400, "invalid_grant"},
        {"unpaired device",
         [&](auto& form, auto&) {
             // A genuine credential for a known but unpaired device is refused as invalid_grant,
             // the same as a forged one.
             replace(form, {"key", "qdk-unpaired", ""});
             replace(form, {"credential", DeviceIdentity::credentialFor("qdk-unpaired"), "device.cred"});
         },
         400, "invalid_grant"},
        {"credential as a field",
         [&](auto& form, auto&) {
             replace(form, {"credential", "text", ""});
         },
         400, nullptr},
        {"no key", [](auto& form, auto&) { std::erase_if(form, [](const FormPart& p) { return p.name == "key"; }); },
         400, "invalid_request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a fresh form and authorisation, so one row's change never leaks
        // into the next.
        auto form = tokenForm();
        form.push_back({"key", deviceKey, ""});
        form.push_back({"credential", DeviceIdentity::credentialFor(deviceKey), "device.cred"});
        std::string authorization = basicAuthorization();
        c.change(form, authorization);
        const HttpResult answer = http.postForm(url("account", "/oauth2/token"), form, {authorization});
        EXPECT_EQ(answer.status, c.status) << answer.body;
        if (c.error) {
            EXPECT_EQ(json(answer)["error"], c.error);
        }
        if (c.status == 200) {
            EXPECT_TRUE(json(answer)["access_token"].is_string());
        }
    }
    // A url-encoded body is refused as invalid_request even with valid client authorisation,
    // because the endpoint reads only multipart forms.
    const std::string urlEncoded = "grant_type=x";
    const HttpResult notMultipart =
        http.request("POST", url("account", "/oauth2/token"),
                     {basicAuthorization(), "Content-Type: application/x-www-form-urlencoded"}, &urlEncoded);
    EXPECT_EQ(notMultipart.status, 400);
    EXPECT_EQ(json(notMultipart)["error"], "invalid_request");
}

TEST_F(CloudTest, PairingPageOpensTheWayToSignIn) {
    const HttpResult pairing = pair(deviceKey);  // a device the service has never seen
    ASSERT_EQ(pairing.status, 200) << pairing.body;
    const auto answer = json(pairing);
    ASSERT_TRUE(answer["access_token"].is_string());
    const std::string pairUrl = answer["pair_url"];
    EXPECT_TRUE(pairUrl.starts_with(url("frontend", "/pair/"))) << pairUrl;

    EXPECT_EQ(signIn(deviceKey).status, 400);  // not paired until the page is opened
    // The token handed out by pairing is not accepted for account reads before pairing completes
    // either.
    EXPECT_EQ(getWith(answer["access_token"], url("account", "/v1/accounts/me")).status, 401);

    // Opening the pair URL attaches the device to the browser's account, here the fixture's
    // account, and the page shows that account's email.
    const HttpResult page = http.get(pairUrl);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("ada@example.com"), std::string::npos);
    EXPECT_EQ(cloud().content()->device(deviceKey)->account, accountId);

    const std::string token = tokenOf(deviceKey);
    EXPECT_EQ(json(getWith(token, url("account", "/v1/accounts/me")))["id"], accountHash);
    EXPECT_EQ(http.get(url("frontend", "/pair/unknown-code")).status, 404);
    const HttpResult markup = http.get(url("frontend", "/devices/%3Cb%3E"));  // shown as text, not markup
    EXPECT_EQ(markup.status, 404);
    EXPECT_NE(markup.body.find("&lt;b&gt;"), std::string::npos);
}

TEST_F(CloudTest, AutoPairPairsWithoutThePage) {
    // A second account is made the browser's account and autoPair is set, so pair alone attaches
    // the device to account 2 without the page being opened.
    cloud().update([](CloudContent& content) {
        content.accounts.push_back({2, "bob@example.com", "Bob", "Ridge", {}, {}});
        content.browserAccount = 2;
        content.autoPair = true;
    });
    ASSERT_EQ(pair(deviceKey).status, 200);
    EXPECT_EQ(cloud().content()->device(deviceKey)->account, 2u);
    EXPECT_EQ(json(getWith(tokenOf(deviceKey), url("account", "/v1/accounts/me")))["email"], "bob@example.com");
}

TEST_F(CloudTest, BadBearerTokensAreRefusedWithAChallenge) {
    cloud().update([](CloudContent& content) { content.devices = {CloudDevice::paired(deviceKey, accountId)}; });
    // Taken before revokeTokens, so it stands for a token that was once valid; the token taken
    // afterwards must still work.
    const std::string revoked = tokenOf(deviceKey);
    cloud().revokeTokens();
    const std::string valid = tokenOf(deviceKey);
    struct Case {
        const char* what;
        std::vector<std::string> headers;
        long status;
        const char* error;
    };
    // The Bearer scheme is matched without regard to case. A missing header or another scheme
    // answers invalid_request, and an unknown or revoked token answers invalid_token. The loop
    // reads each error code from the WWW-Authenticate challenge, not from the body.
    const Case cases[] = {
        {"valid", {"Authorization: Bearer " + valid}, 200, nullptr},
        {"scheme in lower case", {"Authorization: bearer " + valid}, 200, nullptr},
        {"none", {}, 401, "invalid_request"},
        {"basic", {"Authorization: Basic " + valid}, 401, "invalid_request"},
        {"unknown", {"Authorization: Bearer kvt_unknown"}, 401, "invalid_token"},
        {"revoked", {"Authorization: Bearer " + revoked}, 401, "invalid_token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResult answer = http.get(url("account", "/v1/accounts/me"), c.headers);
        EXPECT_EQ(answer.status, c.status);
        if (c.error) {
            EXPECT_NE(answer.header("www-authenticate").find(std::string("error=\"") + c.error + "\""),
                      std::string::npos)
                << answer.header("www-authenticate");
        }
    }
}
