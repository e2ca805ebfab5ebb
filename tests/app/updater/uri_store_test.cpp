/*
 * Tests UriStore, which loads six addresses from a JSON document on the simulated download server,
 * key by key. Any key not taken falls back to a built-in address on the configured servers. In
 * these cases an https address and an http address on loopback replace their default. Text that is
 * no address, null, a number, http elsewhere, other schemes, a non-object document and an error
 * reply leave the defaults. toJson writes the keys in a fixed order, which the expectations
 * rebuild.
 */
#include <gtest/gtest.h>

#include "sim/reply.h"
#include "support/pump.h"
#include "support/simulated_servers.h"
#include "updater/path_store.h"
#include "updater/uri_store.h"
#include "utils/server_config.h"

using quenmar::PathStore;
using quenmar::ServerConfig;
using quenmar::UriStore;
using quenmar::sim::MakerContent;
using quenmar::sim::Reply;
using testing_support::await;

namespace {

// The built-in addresses, on the configured servers.
nlohmann::ordered_json defaults() {
    // Built from ServerConfig::current(), so the expected defaults follow whichever servers the
    // run configures.
    const ServerConfig& servers = ServerConfig::current();
    // Joins a server's base URL and a path into the std::string form that the JSON holds.
    const auto on = [](const QString& server, const char* path) {
        return (server + QLatin1String(path)).toStdString();
    };
    // Keys in the order toJson writes them: the tests compare dumped text, where key order
    // matters.
    return {{"installer_on_windows", on(servers.downloadUrl, "/updater/qusetup.exe")},
            {"installer_on_mac", on(servers.webUrl, "/products/quenmar-updater/")},
            {"pairing_info", on(servers.webUrl, "/2019/04/kivara-my-devices")},
            {"mail_info", on(servers.downloadUrl, "/bugreport/info.dart.dat")},
            {"help_info",
             on(servers.helpUrl, "/article/201-problem-tavri-will-not-connect-to-pc-usb-connection-not-working")},
            {"repair_info", on(servers.helpUrl, "/article/198-firmware-updates")}};
}

nlohmann::ordered_json defaultsWith(const char* key, const char* value) {
    auto json = defaults();
    // Assigning to a key ordered_json already holds keeps that key's position, so the dump still
    // matches toJson's order.
    json[key] = value;
    return json;
}

TEST(UriStore, TakesOnlyTrustedAddressesFromTheDocument) {
    testing_support::SimulatedServers servers;
    // The path at which the download server answers with the URI document; a reply set there
    // overrides the simulator's content.
    const std::string documentPath = PathStore::uriStore().path().toStdString();
    const struct {
        const char* name;
        std::optional<nlohmann::ordered_json> document;  // none: the reply below
        std::optional<Reply> reply;
        nlohmann::ordered_json expected;
    } cases[] = {
        {"help_info only",
         nlohmann::ordered_json{{"help_info", "https://kb.example.org/usb"}},
         {},
         defaultsWith("help_info", "https://kb.example.org/usb")},
        {"not an address", nlohmann::ordered_json{{"help_info", "x"}}, {}, defaults()},
        {"nulls", nlohmann::ordered_json{{"help_info", nullptr}, {"mail_info", nullptr}}, {}, defaults()},
        {"http off loopback",
         nlohmann::ordered_json{{"installer_on_windows", "http://evil.example.com/setup.exe"}},
         {},
         defaults()},
        {"http on loopback",
         nlohmann::ordered_json{{"mail_info", "http://127.0.0.1:9/info.dat"}},
         {},
         defaultsWith("mail_info", "http://127.0.0.1:9/info.dat")},
        {"other schemes",
         nlohmann::ordered_json{{"pairing_info", "javascript:alert"}, {"installer_on_mac", "file:///etc/passwd"}},
         {},
         defaults()},
        {"a number", nlohmann::ordered_json{{"repair_info", 5}}, {}, defaults()},
        {"a JSON list", {}, Reply::json(nlohmann::ordered_json::array({"https://kb.example.org/usb"})), defaults()},
        {"an error page", {}, Reply::text("<html>Not found</html>", "text/html", 404), defaults()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's document goes into the simulator's content. A case with its own reply
        // overrides what is served, and clearReply makes the path serve the content again.
        servers.state().updateContent([&](MakerContent& content) { content.uriStore = c.document; });
        if (c.reply)
            servers.state().setReply("download", documentPath, *c.reply);
        else
            servers.state().clearReply("download", documentPath);
        // A fresh store per case, loaded through a real fetch and parse.
        const UriStore store = await(UriStore::fromUri(PathStore::uriStore()));
        // Dumps are compared so that key order counts and a failure prints both documents.
        EXPECT_EQ(store.toJson().dump(), c.expected.dump());
    }
}

TEST(UriStore, UnreachableDocumentGivesAllDefaults) {
    // The fetch of this address fails in the test, so every key takes its default.
    const UriStore store = await(UriStore::fromUri(QUrl(QStringLiteral("https://127.0.0.1:1/updater/uri_store.json"))));
    EXPECT_EQ(store.toJson().dump(), defaults().dump());
    // The field itself, not only the dump, holds the configured help URL followed by the article
    // path.
    EXPECT_EQ(store.helpInfo, ServerConfig::current().helpUrl +
                                  "/article/201-problem-tavri-will-not-connect-to-pc-usb-connection-not-working");
}

TEST(UriStore, FieldsFollowTheKeysInOrder) {
    // Keys come in reverse order and with one unknown key: fields are assigned by name, and toJson
    // writes the fixed order and leaves out the unknown key.
    const UriStore store = UriStore::_fromJson({{"repair_info", "https://a.test/6"},
                                                {"help_info", "https://a.test/5"},
                                                {"mail_info", "https://a.test/4"},
                                                {"pairing_info", "https://a.test/3"},
                                                {"installer_on_mac", "https://a.test/2"},
                                                {"installer_on_windows", "https://a.test/1"},
                                                {"unknown", "https://a.test/7"}});
    EXPECT_EQ(QStringList({store.installerOnWindows, store.installerOnMac, store.pairingInfo, store.mailInfo,
                           store.helpInfo, store.repairInfo}),
              QStringList({"https://a.test/1", "https://a.test/2", "https://a.test/3", "https://a.test/4",
                           "https://a.test/5", "https://a.test/6"}));
    EXPECT_EQ(store.toJson().dump(),
              R"({"installer_on_windows":"https://a.test/1","installer_on_mac":"https://a.test/2",)"
              R"("pairing_info":"https://a.test/3","mail_info":"https://a.test/4","help_info":"https://a.test/5",)"
              R"("repair_info":"https://a.test/6"})");
}

}  // namespace
