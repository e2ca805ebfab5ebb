/*
 * Checks the simulated assets and map servers through an AssetsTest fixture that pairs one device
 * to the first account and keeps its bearer token. Listings are HAL JSON whose embedded items sit
 * under a relation name built by relation(). Each test seeds collections, files or catalogues with
 * cloud().update and then reads them back. It also checks that requests without the token, for
 * another account's data, or with bad page numbers are refused.
 */
#include <gtest/gtest.h>

#include "support/cloud_test.h"

using quenmar::sim::CloudCollection;
using quenmar::sim::CloudContent;
using quenmar::sim::CloudDevice;
using quenmar::sim::CloudMap;
using quenmar::sim::RemoteFile;

namespace {

const std::string deviceKey = "qdk-assets";

// Sets only id, name and type. The type defaults to waypoint, which the listing's q=type:waypoint
// filter keeps.
CloudCollection collection(std::string id, std::string name, std::string type = "waypoint") {
    CloudCollection collection;
    collection.id = std::move(id);
    collection.name = std::move(name);
    collection.type = std::move(type);
    return collection;
}

}  // namespace

class AssetsTest : public CloudTest {
protected:
    AssetsTest() {
        // Seeds the device and a second account that owns bob-1 before fetching the token, so
        // every test starts with a paired device and a foreign collection to probe.
        cloud().update([](CloudContent& content) {
            content.devices = {CloudDevice::paired(deviceKey, accountId)};
            content.accounts.push_back({2, "bob@example.com", "Bob", "Ridge", {}, {collection("bob-1", "Bob.cup")}});
        });
        token = tokenOf(deviceKey);
    }

    // "http://<host of the assets server>/rel/<name>", although the server speaks HTTPS.
    std::string relation(const std::string& name) const {
        const std::string address = sim.url("assets");
        return "http" + address.substr(address.find("://")) + "/rel/" + name;
    }
    // Reads a path on the assets server with the device token and parses the body as JSON.
    nlohmann::json get(const std::string& path) { return json(getWith(token, url("assets", path))); }

    std::string token;
};

TEST_F(AssetsTest, CollectionsComeInPagesOfAHundredUnderTheAssetsRelation) {
    ASSERT_TRUE(sim.url("assets").starts_with("https://"));
    // 101 waypoint collections plus one task. The filter drops the task, so the total is 101 and
    // the pages split into 100 and 1.
    cloud().update([](CloudContent& content) {
        auto& collections = content.accounts[0].collections;
        for (int i = 0; i < 101; ++i)
            collections.push_back(collection("col-" + std::to_string(i), "Collection " + std::to_string(i)));
        collections.push_back(collection("task-1", "A task", "task"));
    });
    const std::string listing = "/v1/accounts/1/assets?share=my&q=type:waypoint&limit=100&page=";
    struct Case {
        int page;
        std::size_t items;
        const char* first;
        bool next;
    };
    // Page 0 is full and links to next. Page 1 holds only col-100 and has no next link. Page 2
    // lies past the end and is empty, yet total still reports 101.
    for (const Case& c : {Case{0, 100, "col-0", true}, Case{1, 1, "col-100", false}, Case{2, 0, nullptr, false}}) {
        SCOPED_TRACE(c.page);
        const auto answer = get(listing + std::to_string(c.page));
        EXPECT_EQ(answer["total"], 101);
        const auto& items = answer["_embedded"][relation("assets")];
        ASSERT_EQ(items.size(), c.items);
        if (c.first) {
            EXPECT_EQ(items[0]["id"], c.first);
            EXPECT_TRUE(items[0]["name"].is_string());
        }
        EXPECT_EQ(answer["_links"].contains("next"), c.next);
    }
    EXPECT_EQ(getWith(token, url("assets", "/v1/accounts/2/assets?page=0")).status, 403);  // another account
    // A negative page number is a bad request rather than an empty page.
    EXPECT_EQ(getWith(token, url("assets", listing + "-1")).status, 400);
    // Multiplied by the limit of 100, this page gives 18446744073709551700, which exceeds the
    // 64-bit maximum of 18446744073709551615; an empty answer shows the offset did not wrap round
    // to a small value.
    EXPECT_TRUE(get(listing + "184467440737095517")["_embedded"][relation("assets")].empty());  // no wrap-around
    EXPECT_EQ(getWith("kvt_unknown", url("assets", listing + "0")).status, 401);
}

TEST_F(AssetsTest, CollectionFilesListEveryFormatCaseAndServeTheirData) {
    CloudCollection mixed = collection("col-mixed", "Mixed.cup");
    // Only created_at is seeded, and the listing must not add an updated_at of its own.
    mixed.createdAt = "2021-03-01T10:00:00.000Z";
    // The four files cover a format unrelated to the collection, a text format, no format at all,
    // and the cup format; the listing must carry format only where one is set.
    mixed.files = {
        {"f-pdf", "files/f-pdf/briefing.pdf", "application/pdf", "%PDF"},
        {"f-named", "files/f-named/route.cup", "text/plain", "named"},
        {"f-none", "files/f-none/plain", std::nullopt, "no format"},
        {"f-cup", "files/f-cup/Alps.cup", "application/vnd.waypoint.cup", "name,code\r\n"},
    };
    cloud().update([&](CloudContent& content) { content.accounts[0].collections = {mixed}; });

    const auto item = get("/v1/accounts/1/assets?page=0")["_embedded"][relation("assets")][0];
    EXPECT_EQ(item["created_at"], "2021-03-01T10:00:00.000Z");
    EXPECT_FALSE(item.contains("updated_at"));
    const auto files = get("/v1/assets/col-mixed/files")["_embedded"][relation("files")];
    // Files come back in seeded order, so index i is compared with the i-th seeded file.
    ASSERT_EQ(files.size(), mixed.files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& seeded = mixed.files[i];
        SCOPED_TRACE(seeded.id);
        EXPECT_EQ(files[i]["id"], seeded.id);
        EXPECT_EQ(files[i]["uri"], seeded.uri);
        EXPECT_EQ(files[i].contains("format"), seeded.format.has_value());
        if (seeded.format) {
            EXPECT_EQ(files[i]["format"], *seeded.format);
        }
        const HttpResult data = getWith(token, url("assets", "/v1/files/" + seeded.id + "/data"));
        EXPECT_EQ(data.status, 200);
        EXPECT_EQ(data.body, seeded.bytes);
    }
    // Another account's collection and file are not found.
    EXPECT_EQ(getWith(token, url("assets", "/v1/assets/bob-1/files")).status, 404);
    EXPECT_EQ(getWith(token, url("assets", "/v1/files/f-unknown/data")).status, 404);
}

TEST_F(AssetsTest, MapCataloguesPointAtFilesWithLengthAndRanges) {
    cloud().update([](CloudContent& content) {
        // The map gives only a size, 3*8192+100 = 24676 bytes. The weather map gives the content
        // wind and a size of 0, and the catalogue reports it as the 4 bytes of that text.
        content.maps = {{"alps", "Alps", RemoteFile{3 * 8192 + 100, 0, std::nullopt}}};
        content.weatherMaps = {{"alps-wind", "Alps wind", RemoteFile{0, 0, std::string("wind")}}};
    });
    struct Case {
        const char* catalogue;
        const char* key;
        std::size_t size;
        const char* suffix;
    };
    for (const Case& c : {Case{"/v1/catalogues/maps", "alps", 3 * 8192 + 100, ".tdb"},
                          Case{"/v1/catalogues/weather", "alps-wind", 4, ".wdb"}}) {
        SCOPED_TRACE(c.catalogue);
        const auto catalogue = json(http.get(url("maps", c.catalogue)));
        ASSERT_EQ(catalogue["features"].size(), 1u);
        const auto& properties = catalogue["features"][0]["properties"];
        EXPECT_EQ(catalogue["features"][0]["geometry"]["type"], "Polygon");
        EXPECT_EQ(properties["key"], c.key);
        EXPECT_EQ(properties["size"], c.size);
        const std::string file = properties["url"];
        EXPECT_TRUE(file.ends_with(c.suffix));
        // HEAD must announce the length the catalogue lists. A Range from byte 2 must answer 206
        // with the whole body minus its first two bytes.
        EXPECT_EQ(http.head(file).header("content-length"), std::to_string(c.size));
        const HttpResult whole = http.get(file);
        const HttpResult tail = http.get(file, {"Range: bytes=2-"});
        EXPECT_EQ(tail.status, 206);
        EXPECT_EQ(tail.body, whole.body.substr(2));
    }
    EXPECT_EQ(http.get(url("maps", "/v1/maps/unknown.tdb")).status, 404);
}
