/*
 * Tests how the cloud client reads the map and weather-map catalogues and the NOTAM descriptor for
 * a signed-in account, using simulated servers set up by the fixture. Each test seeds content or
 * overrides a reply on a simulated server, calls a cloud coroutine, and blocks on it with await.
 * It then checks the result and the request log. A catalogue read that cannot be understood
 * throws, while the NOTAM lookup turns each failure shown into an empty optional. Both skip the
 * network when the account lacks the settings or integration they need.
 */
#include <gtest/gtest.h>

#include "cloud/cloud.h"
#include "support/cloud_fixture.h"
#include "support/pump.h"
#include "toolkit/error.h"

using namespace std::chrono_literals;
using namespace quenmar;
using testing_support::await;
namespace sim = quenmar::sim;

namespace {

// Path on the simulated maps server where catalogue replies are overridden. A setReply on it
// replaces the seeded catalogue for later calls in the same test.
const std::string kCatalogue = "/v1/catalogues/maps";

class CatalogueTest : public testing_support::CloudFixture {
protected:
    // A signed-in account whose device selected these maps and weather maps.
    std::shared_ptr<Account> accountWith(std::vector<std::string> maps, std::vector<std::string> weather = {}) {
        // Pairs a fresh device from the fixture volumes, records its selections on it, then logs
        // in. A failed login is reported by the EXPECT, but the empty pointer is still returned.
        const auto device = volumes.paired();
        selectMaps(*device, std::move(maps), std::move(weather));
        auto account = login(device);
        EXPECT_TRUE(account);
        return account;
    }
    // An account whose NOTAM integration names this user of the provider.
    std::shared_ptr<Account> notamUser(const std::string& username) {
        // Gives the first seeded account an integration naming username, and makes the simulated
        // provider know exactly that user with id 104233, download state proceed and a fixed
        // expiry.
        servers.state().cloud().update([&](sim::CloudContent& content) {
            content.accounts[0].integrations = {{"notam", "gpsaerodata", username, "{}"}};
            content.notamUsers = {
                {username, "104233", "proceed", "2030-01-02T03:04:05Z", sim::RemoteFile{12000, 0, std::nullopt}}};
        });
        // The login comes after the update, so it reads the changed content. No maps are selected.
        return accountWith({});
    }
    // Number of requests the named simulated server has logged so far. Comparing it before and
    // after a call shows whether the call sent anything.
    std::size_t requestsOf(const std::string& server) { return servers.state().log().of(server).size(); }
};

TEST_F(CatalogueTest, SelectedMapsComeInCatalogueOrderWithTheirFileNames) {
    // Adding dolo after the seeded entries puts alps before dolo in the catalogue, although the
    // selection asks for dolo first. The selected key missing, which no catalogue entry has, is
    // dropped rather than failing.
    servers.state().cloud().update([](sim::CloudContent& content) {
        content.maps.push_back({"dolo", "Dolomites", sim::RemoteFile{9000, 0, std::nullopt}});
    });
    const auto account = accountWith({"dolo", "missing", "alps"}, {"alps-wind"});
    const std::vector<KivaraMap> maps = await(cloud->getMaps(account));
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].key, QStringLiteral("alps"));
    // The size comes from the catalogue entry the fixture seeded for alps. Map files end in .tdb
    // here and weather files in .wdb.
    EXPECT_EQ(maps[0].size, 3 * 8192 + 100);
    EXPECT_EQ(maps[0].filename(), QStringLiteral("alps.tdb"));
    EXPECT_TRUE(maps[0].url.endsWith(QStringLiteral("/v1/maps/alps.tdb")));
    EXPECT_EQ(maps[1].key, QStringLiteral("dolo"));
    EXPECT_EQ(maps[1].size, 9000);

    const std::vector<WeatherMap> weather = await(cloud->getWeatherMaps(account));
    ASSERT_EQ(weather.size(), 1u);
    EXPECT_EQ(weather[0].filename(), QStringLiteral("alps-wind.wdb"));

    // The catalogues are read without the account's token.
    for (const auto& request : servers.state().log().of("maps"))
        EXPECT_FALSE(request.hasHeader("Authorization")) << request.path;

    // Without device settings there is nothing to ask for.
    account->deviceSettings.reset();
    // Snapshot of the maps request count. The equality after the two calls shows neither reached
    // the server.
    const auto requests = requestsOf("maps");
    EXPECT_TRUE(await(cloud->getMaps(account)).empty());
    EXPECT_TRUE(await(cloud->getWeatherMaps(account)).empty());
    EXPECT_EQ(requestsOf("maps"), requests);
}

TEST_F(CatalogueTest, CatalogueWithoutCharsetIsReadAsUtf8) {
    // The key holds a non-ASCII character and size is null, which the reader keeps as an absent
    // size rather than zero.
    const ordered_json catalogue = {
        {"type", "FeatureCollection"},
        {"features",
         {{{"type", "Feature"},
           {"properties", {{"key", "Zürich"}, {"url", "https://maps.example/z.tdb"}, {"size", nullptr}}}}}}};
    // Served as application/json with no charset parameter. The key matches the selection Zürich
    // only if the body is decoded as UTF-8; otherwise the map would not be selected.
    servers.state().setReply("maps", kCatalogue, sim::Reply::text(catalogue.dump(), "application/json"));
    const auto maps = await(cloud->getMaps(accountWith({"Zürich"})));
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].key, QStringLiteral("Zürich"));
    EXPECT_FALSE(maps[0].size);
}

TEST_F(CatalogueTest, CatalogueThatDoesNotReadFails) {
    // Replies the reader must reject: missing features, features that are not an array, a non-JSON
    // body, and a 500 even though its body would parse.
    const struct {
        const char* what;
        sim::Reply reply;
    } cases[] = {
        {"no features", sim::Reply::json({{"type", "FeatureCollection"}})},
        {"features not a list", sim::Reply::json({{"features", {{"a", 1}}}})},
        {"not JSON", sim::Reply::text("<html>maintenance</html>", "text/html")},
        {"error status", sim::Reply::json({{"features", ordered_json::array()}}, 500)},
    };
    const auto account = accountWith({"alps"});
    for (const auto& [what, reply] : cases) {
        SCOPED_TRACE(what);
        servers.state().setReply("maps", kCatalogue, reply);
        // Each rejection surfaces as toolkit::Error, not as an empty list.
        EXPECT_THROW(await(cloud->getMaps(account)), toolkit::Error);
    }
    // Settings without the catalogue's address.
    account->deviceSettings->links.reset();
    // Device settings that are present but lack their links throw. Settings that are absent
    // entirely gave an empty list in the previous test.
    EXPECT_THROW(await(cloud->getMaps(account)), toolkit::Error);
}

TEST_F(CatalogueTest, NotamDescriptorIsAskedForTheEncodedUserWithTheKey) {
    // The name mixes characters that are special in a query string (&, +, space, #) with a
    // non-ASCII one. The provider answers only if the name arrives unchanged.
    const auto account = notamUser("a&b+c d#é");
    const DateTime before = DateTime::nowUtc();
    const std::optional<Notam> notam = await(cloud->getNotams(account));
    ASSERT_TRUE(notam);  // the provider found the user by exactly that name
    const auto requests = servers.state().log().of("notam", "/gpsaerodataapi.asp");
    ASSERT_EQ(requests.size(), 1u);
    // Each special character is percent-encoded, including + as %2B and space as %20, and é as its
    // two UTF-8 bytes. That keeps the value from splitting at & or ending at #.
    EXPECT_EQ(requests[0].query, "u=a%26b%2Bc%20d%23%C3%A9&c=DO");
    // The key travels in a header, not in the query, and equals the configured secret.
    EXPECT_EQ(requests[0].header("PFMSKey"), config.pocketFmsSecret.toStdString());
    EXPECT_EQ(notam->userid, QStringLiteral("104233"));
    EXPECT_EQ(notam->download, QStringLiteral("proceed"));
    EXPECT_TRUE(notam->url.endsWith(QStringLiteral("/notams/104233.cub")));
    // The seeded expiry has no fraction, and toIsoString still writes three digits of
    // milliseconds.
    ASSERT_TRUE(notam->expires);
    EXPECT_EQ(notam->expires->toIsoString(), QStringLiteral("2030-01-02T03:04:05.000Z"));
    // created is stamped by the client when it reads the descriptor, so it must lie between the
    // two clock readings taken around the call.
    ASSERT_TRUE(notam->created);
    EXPECT_TRUE(notam->created->isUtc());
    EXPECT_FALSE(notam->created->isBefore(before));
    EXPECT_FALSE(notam->created->isAfter(DateTime::nowUtc()));
}

TEST_F(CatalogueTest, NotamDescriptorIsAbsentForAnyFailure) {
    const auto account = notamUser("ada.glider");
    const struct {
        const char* what;
        sim::Reply reply;
    } cases[] = {
        {"forbidden", sim::Reply::json({{"URL", "https://notam.example/x.cub"}, {"download", "proceed"}}, 403)},
        {"a list", sim::Reply::json(ordered_json::array({1, 2}))},
        {"no address", sim::Reply::json({{"download", "proceed"}})},
        {"not JSON", sim::Reply::text("<html/>", "text/html")},
    };
    // Cleared here so the emptiness check further down covers only the calls made from this point.
    log.lines.clear();
    for (const auto& [what, reply] : cases) {
        SCOPED_TRACE(what);
        servers.state().setReply("notam", "/gpsaerodataapi.asp", reply);
        // A 403, a JSON array, an object without URL, and a non-JSON body each give an empty
        // optional rather than throwing.
        EXPECT_FALSE(await(cloud->getNotams(account)));
    }
    // Without charset the descriptor is UTF-8.
    servers.state().setReply(
        "notam", "/gpsaerodataapi.asp",
        sim::Reply::text(R"({"userid":"Jörg","download":"proceed","URL":"https://n.example/a.cub"})",
                         "application/json"));
    // Without a charset the body is decoded as UTF-8. The dereference relies on the descriptor
    // being present.
    EXPECT_EQ(await(cloud->getNotams(account))->userid, QStringLiteral("Jörg"));
    // Neither the rejected replies nor the good one wrote a line to the captured log.
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join('\n').toStdString();

    // Without the integration nothing is asked.
    account->integrations = std::vector<Integration>{};
    // Snapshot of the request count, so the equality below shows no request was sent without the
    // integration.
    const auto requests = requestsOf("notam");
    EXPECT_FALSE(await(cloud->getNotams(account)));
    EXPECT_EQ(requestsOf("notam"), requests);
}

TEST_F(CatalogueTest, NotamRecordKeepsItsMembersInOrderWithNullForAbsentDates) {
    // fromJson reads the members present, and toJson writes all five in a fixed order. created is
    // not in the input, so it comes out as null.
    const Notam read = Notam::fromJson(ordered_json::parse(
        R"({"userid":"7","download":"proceed","URL":"https://n.example/a.cub","expires":"2030-01-02T03:04:05.250Z"})"));
    // The 250 ms fraction of expires survives the round trip as .250Z.
    EXPECT_EQ(
        read.toJson().dump(),
        R"({"userid":"7","download":"proceed","URL":"https://n.example/a.cub","expires":"2030-01-02T03:04:05.250Z","created":null})");
    Notam bare = Notam::fromJson(ordered_json::parse(R"({"URL":"https://n.example/b.cub"})"));
    // A microsecond fraction is written back with six digits (.000250), while expires above kept
    // its millisecond form.
    bare.created = DateTime::parse(QStringLiteral("2024-05-01T10:00:00.000250Z"));
    EXPECT_EQ(
        bare.toJson().dump(),
        R"({"userid":null,"download":null,"URL":"https://n.example/b.cub","expires":null,"created":"2024-05-01T10:00:00.000250Z"})");
    // Reading its own output gives back the same created instant.
    EXPECT_EQ(Notam::fromJson(bare.toJson()).created, bare.created);
    // An array is not a descriptor object, so it throws.
    EXPECT_THROW(Notam::fromJson(ordered_json::array()), toolkit::Error);
}

}  // namespace
