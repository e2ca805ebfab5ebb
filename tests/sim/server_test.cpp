#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "sim/digest.h"
#include "sim/maker_paths.h"
#include "support/simulator_test.h"

using quenmar::sim::MakerPaths;
using quenmar::sim::Simulator;
using quenmar::sim::SimulatorOptions;

namespace {

nlohmann::json readJson(const std::filesystem::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

// Sends raw bytes to a plain-HTTP server and returns the first line of the answer.
std::string rawStatusLine(int port, const std::string& request) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(socket);
        return {};
    }
    (void)!write(socket, request.data(), request.size());
    std::string answer(512, '\0');
    const ssize_t count = read(socket, answer.data(), answer.size());
    close(socket);
    answer.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return answer.substr(0, answer.find("\r\n"));
}

nlohmann::json report(const std::string& status, const nlohmann::json& value) {
    return {{"id", "qdk-device"}, {"statusId", status}, {"statusValue", value}, {"lastUpdate", 1622534400000}};
}

}  // namespace

TEST_F(SimulatorTest, ServersJsonPointsAtEveryServerAndItsAuthority) {
    const auto servers = readJson(sim.serversFile());
    const std::pair<const char*, const char*> addresses[] = {
        {"download_url", "download"}, {"cache_url", "cache"},           {"web_url", "web"},
        {"help_url", "help"},         {"cloud_status_url", "status"},   {"cloud_account_url", "account"},
        {"cloud_api_url", "assets"},  {"cloud_flights_url", "flights"}, {"cloud_frontend_url", "frontend"},
        {"notam_url", "notam"},
    };
    for (const auto& [member, server] : addresses) {
        EXPECT_EQ(servers.at(member), sim.url(server)) << member;
        EXPECT_TRUE(sim.url(server).starts_with("https://127.0.0.1:")) << member;
    }
    EXPECT_EQ(servers.at("ca_certificate"), sim.caCertificateFile().string());
    EXPECT_EQ(std::filesystem::status(sim.serversFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::pair<const char*, std::size_t> lengths[] = {
        {"cloud_client_id", 35},  {"cloud_client_secret", 64}, {"hashids_salt", 20}, {"hashids_min_length", 2},
        {"hashids_alphabet", 62}, {"notam_key", 20},           {"mail_key", 32},     {"mail_iv", 32},
    };
    for (const auto& [member, length] : lengths)
        EXPECT_EQ(servers.at(member).get<std::string>().size(), length) << member;
    EXPECT_TRUE(servers.at("cloud_grant_type").get<std::string>().starts_with("https://"));
}

TEST_F(SimulatorTest, TlsVerifiesOnlyAgainstTheSimulatorsAuthority) {
    const std::string path(MakerPaths::versionTable);
    EXPECT_EQ(http.get(url("web", path)).status, 200);
    const std::string byName = "https://localhost:" + sim.url("web").substr(sim.url("web").rfind(':') + 1) + path;
    EXPECT_EQ(http.get(byName).status, 200);
    EXPECT_EQ(HttpClient().get(url("web", path)).code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(SimulatorPlainHttp, ServesWithoutTlsOnRequest) {
    TemporaryFolder folder;
    Simulator sim(plainHttpIn(folder.path()));
    EXPECT_TRUE(sim.url("web").starts_with("http://127.0.0.1:"));
    EXPECT_TRUE(sim.caCertificateFile().empty());
    EXPECT_FALSE(readJson(sim.serversFile()).contains("ca_certificate"));
    EXPECT_EQ(HttpClient().get(sim.url("web") + std::string(MakerPaths::versionTable)).status, 200);
}

TEST_F(SimulatorTest, RequestLogRecordsEveryRequest) {
    http.get(url("web", "/feed/?paged=2&s=a%20b"), {"X-Probe: one"});
    const std::string body = report("LOGGED_IN", nullptr).dump();
    http.post(url("status", "/api/devices"), body, "text/plain; charset=utf-8");

    const auto web = sim.state().log().of("web");
    ASSERT_EQ(web.size(), 1u);
    EXPECT_EQ(web[0].method, "GET");
    EXPECT_EQ(web[0].path, "/feed/");
    EXPECT_EQ(web[0].query, "paged=2&s=a%20b");
    EXPECT_EQ(web[0].header("x-probe"), "one");
    EXPECT_EQ(web[0].status, 200);

    const auto status = sim.state().log().of("status", "/api/devices");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].method, "POST");
    EXPECT_EQ(status[0].body, body);
    EXPECT_EQ(status[0].bodySha256, quenmar::sim::Digest::sha256Hex(body));
    EXPECT_EQ(status[0].header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(status[0].hasHeader("REMOTE_ADDR"));
    EXPECT_EQ(sim.state().log().size(), 2u);
}

TEST_F(SimulatorTest, DeviceStatusEndpointTakesTextAndJsonReports) {
    const std::string endpoint = url("status", "/api/devices");
    EXPECT_EQ(http.post(endpoint, report("UPDATING_FIRMWARE", 46).dump(), "text/plain; charset=utf-8").status, 200);
    EXPECT_EQ(http.post(endpoint, report("PAIRED", nullptr).dump(), "application/json").status, 200);
    EXPECT_EQ(http.post(endpoint, report("PAIRED", nullptr).dump(), "application/x-www-form-urlencoded").status, 415);
    EXPECT_EQ(http.post(endpoint, report("SLEEPING", 1).dump(), "application/json").status, 400);
    EXPECT_EQ(http.post(endpoint, report("PAIRED", "high").dump(), "application/json").status, 400);

    const auto reports = sim.state().statusReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["statusId"], "UPDATING_FIRMWARE");
    EXPECT_EQ(reports[0]["statusValue"], 46);
    EXPECT_TRUE(reports[1]["statusValue"].is_null());
    EXPECT_EQ(sim.state().log().of("status").size(), 5u);
}

TEST(SimulatorBadInput, MalformedRequestsAreAnswered400) {
    TemporaryFolder folder;
    Simulator sim(plainHttpIn(folder.path()));
    const std::string endpoint = sim.url("status") + "/api/devices";
    const HttpClient http;
    EXPECT_EQ(http.post(endpoint, "{\"id\": ", "application/json").status, 400);
    EXPECT_EQ(http.post(endpoint, "[1, 2]", "application/json").status, 400);

    const int port = sim.servers().front()->port();
    EXPECT_EQ(rawStatusLine(port, "NONSENSE\r\n\r\n"), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(rawStatusLine(port, "GET /updater/uri_store.json HTTP/1.1\r\nHost: x\r\nRange: bytes=zz\r\n\r\n"),
              "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(http.get(sim.url("download") + std::string(MakerPaths::uriStore)).status, 200);
    EXPECT_EQ(sim.state().log().of("download").size(), 3u);
}
