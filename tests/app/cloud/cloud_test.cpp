/*
 * Tests the low-level parts of the cloud client: the release server configuration derived from the
 * current server settings, the status enum's key form, the Basic authorization value, the
 * per-token client map, and the GET and multipart POST helpers. The HTTP tests run a loopback
 * server, point the account and status URLs at it, and block on each coroutine with await. The GET
 * helper needs a client created for the token first and throws on a rejected token or a non-JSON
 * body. The unauthorized POST helper instead turns an answer outside 2xx, or a body that is not
 * JSON, into an empty optional.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "cloud/authorization_error.h"
#include "cloud/cloud.h"
#include "cloud/cloud_server_configs.h"
#include "support/loopback_server.h"
#include "support/pump.h"
#include "utils/server_config.h"

using quenmar::Cloud;
using quenmar::CloudServerConfig;
using quenmar::CloudStatus;
using quenmar::ordered_json;
using testing_support::await;
using testing_support::LoopbackServer;

namespace {

// Minimal Authorizable that returns a fixed token and no links, so the cloud code sees nothing but
// the token string.
class Token : public quenmar::Authorizable {
public:
    explicit Token(QString token) : token_(std::move(token)) {}
    QString token() const override { return token_; }
    const quenmar::AuthorizableLinks* links() const override { return nullptr; }

private:
    QString token_;
};

// Built-in server settings with the account and status URLs redirected to the loopback server.
// Configs derived from the result send their requests there.
quenmar::ServerConfig pointedAt(const LoopbackServer& server) {
    auto servers = quenmar::ServerConfig::builtIn();
    servers.cloudAccountUrl = server.url();
    servers.cloudStatusUrl = server.url();
    return servers;
}

// Returns an empty string when the request lacks the header, so a missing header never equals an
// expected non-empty value.
std::string header(const LoopbackServer::Request& request, const std::string& name) {
    const auto found = request.headers.find(name);
    return found == request.headers.end() ? std::string() : found->second;
}

// Sets the status and body of a loopback reply. The body type defaults to JSON.
void answer(httplib::Response& response, int status, const std::string& body,
            const std::string& type = "application/json") {
    response.status = status;
    response.set_content(body, type);
}

TEST(CloudServerConfig, ReleaseIsBuiltFromTheServerConfiguration) {
    // The address comparison below shows that repeated release() calls hand out the same object
    // while the server settings are unchanged.
    const auto& release = quenmar::CloudServerConfigs::release();
    const auto servers = quenmar::ServerConfig::current();
    EXPECT_EQ(release.value, QStringLiteral("release"));
    EXPECT_EQ(&release, &quenmar::CloudServerConfigs::release());
    // Each URL is a server base with a fixed path appended. For example, the token endpoint is the
    // account URL plus /oauth2/token.
    EXPECT_EQ(release.tokenUrl, servers.cloudAccountUrl + "/oauth2/token");
    EXPECT_EQ(release.integrationsApiUrl, servers.cloudAccountUrl + "/v1/accounts/me/integrations?v=2");
    EXPECT_EQ(release.statusUrl, servers.cloudStatusUrl + "/api/devices");
    EXPECT_EQ(release.pocketFmsApiUrl, servers.notamUrl + "/gpsaerodataapi.asp");
    EXPECT_EQ(release.redirectUri, QStringLiteral("kvcloud://kivara"));
    EXPECT_EQ(release.clientSecret, servers.cloudClientSecret);
    // hashidsMinLength is held as text and converted to an int here.
    EXPECT_EQ(release.hashMinLength, servers.hashidsMinLength.toInt());

    // A new server configuration gives a new set; the one handed out before stays valid.
    auto moved = servers;
    moved.cloudStatusUrl = QStringLiteral("https://status.example.org");
    // After the current settings change, release() reflects the new status URL. The reference
    // taken earlier keeps the old value.
    quenmar::ServerConfig::setCurrent(moved);
    EXPECT_EQ(quenmar::CloudServerConfigs::release().statusUrl,
              QStringLiteral("https://status.example.org/api/devices"));
    EXPECT_EQ(release.statusUrl, servers.cloudStatusUrl + "/api/devices");
    // Restores the original settings for later tests in the same process.
    quenmar::ServerConfig::setCurrent(servers);

    auto unreadable = servers;
    unreadable.hashidsMinLength = QStringLiteral("1x");
    // Text that does not parse fully as an integer (1x) leaves hashMinLength empty instead of
    // taking the leading digit.
    EXPECT_EQ(CloudServerConfig(QStringLiteral("test"), unreadable).hashMinLength, std::nullopt);
}

TEST(CloudStatus, TextAndJsonFormAreTheKey) {
    // The text form and the JSON form are the same upper-case key. fromJson maps a key back to the
    // address of the matching static value, out of ten values.
    EXPECT_EQ(CloudStatus::loggedIn.toString(), QStringLiteral("LOGGED_IN"));
    EXPECT_EQ(ordered_json(CloudStatus::loggedIn), "LOGGED_IN");
    EXPECT_EQ(CloudStatus::values().size(), 10u);
    EXPECT_EQ(quenmar::SmartEnum::fromJson(QStringLiteral("PAIRED"), CloudStatus::values()), &CloudStatus::paired);
}

TEST(Cloud, AuthorizationIsBasicOverUtf8ClientCredentials) {
    auto servers = quenmar::ServerConfig::builtIn();
    servers.cloudClientId = QStringLiteral("app");
    // The secret contains é, so the expected value shows that the credentials are encoded as UTF-8
    // before Base64.
    servers.cloudClientSecret = QStringLiteral("s\u00e9cret");
    // The value is the lower-case scheme word basic followed by the encoded id:secret pair.
    const CloudServerConfig config(QStringLiteral("test"), servers);
    // "app:s\xC3\xA9cret" in Base64, padded.
    EXPECT_EQ(Cloud(config)._authorization(), QStringLiteral("basic YXBwOnPDqWNyZXQ="));
}

TEST(Cloud, CreatingAClientTwiceKeepsTheSecond) {
    const CloudServerConfig config(QStringLiteral("test"), quenmar::ServerConfig::builtIn());
    Cloud cloud(config);
    const Token token(QStringLiteral("t1"));
    // Creating a client for a token that already has one replaces it. The second pointer differs,
    // _client returns the newer one, and the map still holds a single entry.
    const auto first = cloud._createClient(token);
    const auto second = cloud._createClient(token);
    EXPECT_NE(first, second);
    EXPECT_EQ(cloud._client(token), second);
    EXPECT_EQ(cloud.clients.size(), 1);
    // A token with no client created gives null; the lookup does not create one.
    EXPECT_EQ(cloud._client(Token(QStringLiteral("other"))), nullptr);
}

TEST(CloudGet, DecodesTheBodyWhateverTheStatusAndSendsTheBearerToken) {
    LoopbackServer server;
    // A 500 with a JSON body: _get returns the parsed body whatever the status.
    server.get("/me", [](const auto&, httplib::Response& response) { answer(response, 500, R"({"a":1})"); });
    server.start();
    const CloudServerConfig config(QStringLiteral("test"), pointedAt(server));
    Cloud cloud(config);
    const Token token(QStringLiteral("abc"));
    // The client must exist before _get is called, as the next test shows.
    cloud._createClient(token);

    EXPECT_EQ(await(cloud._get(server.url("/me"), token)), ordered_json::parse(R"({"a":1})"));
    // The token is sent as a Bearer header.
    EXPECT_EQ(header(server.requests().at(0), "Authorization"), "Bearer abc");
}

TEST(CloudGet, RaisesWithoutClientOnRejectedTokenAndOnNonJson) {
    LoopbackServer server;
    // A 401 whose challenge carries an error parameter becomes an AuthorizationError holding that
    // error's value.
    server.get("/rejected", [](const auto&, httplib::Response& response) {
        response.set_header("WWW-Authenticate",
                            R"(Bearer realm="kivara", error="invalid_token", error_description="expired")");
        answer(response, 401, R"({"message":"no"})");
    });
    server.get("/challenge", [](const auto&, httplib::Response& response) {
        // A 401 whose challenge has no error parameter is handled as a normal reply, and its body
        // is returned.
        response.set_header("WWW-Authenticate", R"(Bearer realm="kivara", error_description="none")");
        answer(response, 401, R"({"message":"no"})");
    });
    server.get("/text", [](const auto&, httplib::Response& response) { answer(response, 200, "hello", "text/plain"); });
    server.start();
    const CloudServerConfig config(QStringLiteral("test"), pointedAt(server));
    Cloud cloud(config);
    const Token token(QStringLiteral("abc"));

    // No client has been created for the token yet, so the call throws toolkit::Error.
    EXPECT_THROW(await(cloud._get(server.url("/text"), token)), toolkit::Error);  // no client yet
    cloud._createClient(token);
    try {
        await(cloud._get(server.url("/rejected"), token));
        ADD_FAILURE() << "a rejected token must raise";
    } catch (const quenmar::AuthorizationError& error) {
        EXPECT_EQ(error.error(), QStringLiteral("invalid_token"));
        // The error message must not contain the token value.
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QStringLiteral("abc")));
    }
    // A challenge without an error parameter is an ordinary answer.
    EXPECT_EQ(await(cloud._get(server.url("/challenge"), token)), ordered_json::parse(R"({"message":"no"})"));
    // A text/plain body is not JSON, so the call throws even with status 200.
    EXPECT_ANY_THROW(await(cloud._get(server.url("/text"), token)));
}

TEST(CloudPost, SendsAMultipartFormAndDropsTheGivenContentType) {
    LoopbackServer server;
    // A 204 without a body still yields a value: an empty JSON object.
    server.post("/oauth2/token", [](const auto&, httplib::Response& response) { response.status = 204; });
    server.start();
    const CloudServerConfig config(QStringLiteral("test"), pointedAt(server));
    Cloud cloud(config);

    // The given headers include a content-type, which the helper drops so the multipart encoder
    // can set its own with a boundary. The authorization header passes through unchanged.
    const auto result = await(cloud._unauthorizedPost(
        config.tokenUrl, {{"grant_type", "device"}, {"redirect_uri", "kvcloud://kivara"}, {"key", "k\u00e9y"}},
        {{"authorization", "basic abc"}, {"content-type", "multipart/form-data"}},
        quenmar::MultipartFile{"credential", QByteArray("\x00\x01secret", 8), "device.cred"}));

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, ordered_json::object());
    const auto request = server.requests().at(0);
    EXPECT_EQ(header(request, "authorization"), "basic abc");
    const std::string type = header(request, "Content-Type");
    // rfind at position 0 checks that the value starts with the multipart type followed by a
    // boundary.
    ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
    // Only one Content-Type reached the server, so the given one was not sent alongside the
    // generated one.
    EXPECT_EQ(request.headers.count("Content-Type"), 1u);

    // Fields in the given order, then the file part.
    const auto& parts = request.parts;
    // Three fields followed by the file part.
    ASSERT_EQ(parts.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"grant_type", "device"}, {"redirect_uri", "kvcloud://kivara"}, {"key", "k\xC3\xA9y"}};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(parts[i].name, fields[i].first);
        EXPECT_EQ(parts[i].content, fields[i].second);
        // Plain fields carry no filename.
        EXPECT_EQ(parts[i].filename, "");
    }
    EXPECT_EQ(parts[3].name, "credential");
    EXPECT_EQ(parts[3].filename, "device.cred");
    EXPECT_EQ(parts[3].content_type, "application/octet-stream");
    // The length argument 8 makes the byte array keep the leading NUL byte and everything after
    // it. The file part arrives as octet-stream with all 8 bytes.
    EXPECT_EQ(parts[3].content, std::string("\x00\x01secret", 8));
}

TEST(CloudPost, AnswersOutsideSuccessOrNotJsonGiveAbsent) {
    // Each case pairs a status and body with whether the POST result should be empty. Only a 2xx
    // with a JSON body gives a value.
    struct Case {
        int status;
        std::string body;
        bool absent;
    };
    const std::vector<Case> cases = {
        {199, "{}", true},         {300, "{}", true},       {401, "{}", true},
        {500, R"({"a":1})", true}, {200, "not json", true}, {200, R"({"access_token":"t"})", false},
    };
    LoopbackServer server;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // One route per case, at /0 through /5. Each captures its case by value, so the handler
        // does not depend on the loop variable.
        server.post("/" + std::to_string(i), [c = cases[i]](const auto&, httplib::Response& response) {
            // A 1xx answer is not final: closing makes the client give up on it.
            if (c.status < 200)
                response.set_header("Connection", "close");
            answer(response, c.status, c.body);
        });
    }
    server.start();
    const CloudServerConfig config(QStringLiteral("test"), pointedAt(server));
    Cloud cloud(config);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].status);
        const auto result = await(cloud._unauthorizedPost(server.url("/" + std::to_string(i)), {{"a", "b"}}, {}));
        EXPECT_EQ(!result.has_value(), cases[i].absent);
    }
    // Route 5 is a 200 with JSON, and its parsed body is returned unchanged.
    EXPECT_EQ(await(cloud._unauthorizedPost(server.url("/5"), {}, {})), ordered_json::parse(R"({"access_token":"t"})"));
}

}  // namespace
