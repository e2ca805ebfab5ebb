/*
 * Tests listing an account's waypoint collections page by page, and downloading a collection's
 * waypoint file onto a volume, against simulated servers. The fixture logs in a paired device and
 * seeds collections into the first simulated account. It reads back the query strings of the
 * assets requests to see which pages were asked for. The listing reads pages of 100 until the
 * announced total is reached. By default it drops a name that matches an earlier one when case is
 * ignored. It throws on a malformed page and skips malformed items. A download picks one file from
 * the collection's file listing and fetches its data, and a failed fetch leaves the volume as it
 * was.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cloud/cloud.h"
#include "support/cloud_fixture.h"
#include "support/loop_watch.h"
#include "support/members_of.h"
#include "support/pump.h"
#include "toolkit/error.h"
#include "toolkit/refusal.h"

using namespace quenmar;
using testing_support::await;
using testing_support::membersOf;
namespace sim = quenmar::sim;

namespace {

// Simulated waypoint collection with fixed creation and update times. The update time carries 250
// ms, so the parsed fraction can be checked.
sim::CloudCollection collection(const std::string& id, const std::string& name,
                                std::vector<sim::CloudFile> files = {}) {
    return {id, name, "waypoint", "2021-03-01T10:00:00Z", "2021-04-01T10:00:00.250Z", std::move(files)};
}

// Simulated file whose format may be absent. Its format and address decide whether it counts as
// the waypoint file.
sim::CloudFile cupFile(const std::string& id, std::optional<std::string> format, const std::string& uri,
                       const std::string& bytes) {
    return {id, uri, std::move(format), bytes};
}

class CollectionsTest : public testing_support::CloudFixture {
protected:
    // Each test works with the account logged in here from a freshly paired device.
    CollectionsTest() { account = login(volumes.paired()); }

    void seed(std::vector<sim::CloudCollection> collections) {
        // Replaces the first account's collections, and later requests see the new list.
        servers.state().cloud().update(
            [&](sim::CloudContent& content) { content.accounts[0].collections = std::move(collections); });
    }
    std::vector<std::string> pagesAsked() {
        // Query strings of every collections page request, in the order they were sent.
        std::vector<std::string> queries;
        for (const auto& request : servers.state().log().of("assets", "/v1/accounts/1001/assets"))
            queries.push_back(request.query);
        return queries;
    }
    // Answers every collections page with json.
    void answerPages(const nlohmann::ordered_json& json) {
        // A fixed reply that overrides the seeded collections on every page of the listing.
        servers.state().setReply("assets", "/v1/accounts/1001/assets", sim::Reply::json(json));
    }
    std::string assetsRelation() const {
        // The key under _embedded that holds the list. It is the cloud API URL with its scheme
        // replaced by http, followed by /rel/assets, so it starts with http whatever scheme the
        // configured URL uses.
        return "http" + config.cloudApiUrl.mid(config.cloudApiUrl.indexOf(QStringLiteral("://"))).toStdString() +
               "/rel/assets";
    }
    QByteArray onVolume(const QString& name) const {
        QFile file(QDir(volume.path()).filePath(name));
        // Reads a file from the temporary volume, or returns the marker <missing> when the file
        // cannot be opened. An absent file therefore compares as a distinct value.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::shared_ptr<Account> account;
    QTemporaryDir volume;
};

TEST_F(CollectionsTest, PagesAreReadOneAfterTheOtherUpToTheTotal) {
    // Pages hold 100 items. Totals of 0 and 100 need one page, and 101 needs a second. Each query
    // carries the zero-based page number and the limit.
    const struct {
        int count;
        std::vector<std::string> pages;
    } cases[] = {
        {0, {"share=my&q=type:waypoint&page=0&limit=100"}},
        {100, {"share=my&q=type:waypoint&page=0&limit=100"}},
        {101, {"share=my&q=type:waypoint&page=0&limit=100", "share=my&q=type:waypoint&page=1&limit=100"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.count);
        std::vector<sim::CloudCollection> seeded;
        for (int i = 0; i < test.count; ++i)
            seeded.push_back(collection("c" + std::to_string(i), "C" + std::to_string(i) + ".cup"));
        seed(seeded);
        // Cleared after seeding, so only this listing's requests are counted.
        servers.state().log().clear();
        const auto listed = await(cloud->getCollections(account));
        EXPECT_EQ(listed.size(), std::size_t(test.count));
        EXPECT_EQ(pagesAsked(), test.pages);
    }
}

TEST_F(CollectionsTest, NamesDifferingInCaseOnTwoPagesKeepTheFirst) {
    std::vector<sim::CloudCollection> seeded;
    for (int i = 0; i < 150; ++i)
        seeded.push_back(collection("c" + std::to_string(i), "C" + std::to_string(i) + ".cup"));
    // Two names that differ only in case, one on the first page (index 10) and one on the second
    // (index 120).
    seeded[10].name = "Alps.cup";
    seeded[120].name = "ALPS.CUP";
    seed(seeded);

    const auto listed = await(cloud->getCollections(account));
    // The 150 seeded names minus the later duplicate leave 149, and the first spelling keeps its
    // place.
    ASSERT_EQ(listed.size(), 149u);
    EXPECT_EQ(listed[10].id, QStringLiteral("c10"));
    EXPECT_FALSE(membersOf(listed, &Collection::name).contains(QStringLiteral("ALPS.CUP")));
    EXPECT_EQ(listed[10].updatedAt->toIsoString(), QStringLiteral("2021-04-01T10:00:00.250Z"));
    // A creation time without a fraction is written with .000.
    EXPECT_EQ(listed[10].createdAt->toIsoString(), QStringLiteral("2021-03-01T10:00:00.000Z"));
    // Passing false turns off the duplicate filter, and all 150 come back.
    EXPECT_EQ(await(cloud->getCollections(account, false)).size(), 150u);
}

TEST_F(CollectionsTest, DamagedPagesFailTheListingAndDamagedItemsAreSkipped) {
    const std::string relation = assetsRelation();
    // Wraps items under the relation key, forming a page's _embedded object.
    const auto list = [&](nlohmann::ordered_json items) {
        return nlohmann::ordered_json{{relation, std::move(items)}};
    };
    // Pages that lack the total or mistype it (a fraction or the text "1"), lack the list under
    // the expected relation, have a list that is not an array, or are not an object. Each one
    // fails the whole listing.
    const struct {
        const char* name;
        nlohmann::ordered_json page;
    } broken[] = {
        {"no total", {{"_embedded", list(nlohmann::ordered_json::array())}}},
        {"total not an integer", {{"total", 1.5}, {"_embedded", list(nlohmann::ordered_json::array())}}},
        {"total as text", {{"total", "1"}, {"_embedded", list(nlohmann::ordered_json::array())}}},
        {"no list", {{"total", 1}, {"_embedded", {{"http://elsewhere/rel/assets", nlohmann::ordered_json::array()}}}}},
        {"list not a list", {{"total", 1}, {"_embedded", list({{"id", "c1"}})}}},
        {"not an object", nlohmann::ordered_json::array()},
    };
    for (const auto& test : broken) {
        SCOPED_TRACE(test.name);
        answerPages(test.page);
        EXPECT_THROW(await(cloud->getCollections(account)), toolkit::Error);
    }

    // Nothing listed and nothing announced: an empty listing.
    answerPages({{"total", 0}, {"_embedded", list(nlohmann::ordered_json::array())}});
    EXPECT_TRUE(await(cloud->getCollections(account)).empty());

    // Of five items, only those with both an id and a name survive. The bare number, the item
    // without an id and the item without a name are skipped. An unreadable updated_at leaves the
    // date empty but keeps the item.
    answerPages({{"total", 5},
                 {"_embedded", list({{{"id", "a"}, {"name", "A.cup"}},
                                     7,
                                     {{"name", "no id.cup"}},
                                     {{"id", "b"}},
                                     {{"id", "c"}, {"name", "C.cup"}, {"updated_at", "last week"}}})}});
    const auto listed = await(cloud->getCollections(account));
    EXPECT_EQ(membersOf(listed, &Collection::name), (QStringList{"A.cup", "C.cup"}));
    EXPECT_FALSE(listed[1].updatedAt);
}

TEST_F(CollectionsTest, AListingThatWouldNotEndFailsWhole) {
    const std::string relation = assetsRelation();
    const auto page = [&](nlohmann::ordered_json items) {
        // Every page announces a huge total, so the listing can never finish by count.
        return nlohmann::ordered_json{{"total", 1000000000000000}, {"_embedded", {{relation, std::move(items)}}}};
    };
    nlohmann::ordered_json hundred = nlohmann::ordered_json::array();
    for (int i = 0; i < 100; ++i)
        hundred.push_back({{"id", "c" + std::to_string(i)}, {"name", "C" + std::to_string(i) + ".cup"}});
    std::vector<sim::CloudCollection> endless;
    // 10,001 collections, one more than the listing accepts.
    for (int i = 0; i < 10001; ++i)
        endless.push_back(collection("c" + std::to_string(i), "C" + std::to_string(i) + ".cup"));

    // An empty page while more are announced stops after one request. A page that repeats the same
    // ids stops at the second. The seeded 10,001 stop after 100 pages, which is 10,000 items.
    const struct {
        const char* name;
        std::function<void()> serve;
        std::size_t pages;  // asked before the listing fails
    } cases[] = {
        {"an empty page while more are announced", [&] { answerPages(page(nlohmann::ordered_json::array())); }, 1},
        {"the same page again and again", [&] { answerPages(page(hundred)); }, 2},
        {"more than 10,000 collections",
         [&] {
             // Removes the fixed reply left by the earlier cases, so pages come from the seeded
             // content.
             servers.state().clearReply("assets", "/v1/accounts/1001/assets");
             seed(endless);
         },
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        servers.state().log().clear();
        // Records how long the event loop is held while the listing runs.
        const testing_support::LoopWatch watch;
        // Each case ends in toolkit::Refusal instead of reading on. The one-minute timeout bounds
        // the wait.
        EXPECT_THROW(await(cloud->getCollections(account), {.timeout = std::chrono::minutes(1)}), toolkit::Refusal);
        // Reading 100 pages must not hold the event loop longer than the loose limit at any one
        // time.
        EXPECT_LT(watch.longestHold(), testing_support::looseHold());
        EXPECT_EQ(pagesAsked().size(), c.pages);
    }
}

TEST_F(CollectionsTest, TheFirstWaypointFileOfACollectionIsWritten) {
    // A file counts as the waypoint file if it has no format, if its address ends in .cup (even
    // when typed text/plain), or if it has the waypoint type. The first such file in listing order
    // is written.
    const struct {
        const char* name;
        std::vector<sim::CloudFile> files;
        const char* written;  // null: no waypoint file
    } cases[] = {
        {"a file without format after one of another type",
         {cupFile("f1", "application/pdf", "files/1/map.pdf", "pdf"),
          cupFile("f2", std::nullopt, "files/2/x", "second")},
         "second"},
        {"another type whose address ends in .cup",
         {cupFile("f3", "text/plain", "files/3/Alps.cup", "third"), cupFile("f4", std::nullopt, "files/4/x", "fourth")},
         "third"},
        {"the waypoint type", {cupFile("f5", "application/vnd.waypoint.cup", "files/5/x", "fifth")}, "fifth"},
        {"only other types", {cupFile("f6", "application/pdf", "files/6/map.pdf", "pdf")}, nullptr},
        {"no files", {}, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        seed({collection("c1", "Alps.cup", test.files)});
        servers.state().log().clear();
        const auto listed = await(cloud->getCollections(account));
        ASSERT_EQ(listed.size(), 1u);
        // Removed before each case, so a case that writes nothing reads back as <missing> instead
        // of an earlier case's file.
        QFile::remove(QDir(volume.path()).filePath(QStringLiteral("Alps.cup")));
        const bool written =
            await(cloud->downloadCollection(listed[0], account, volume.path(), QStringLiteral("Alps.cup")));
        EXPECT_EQ(written, test.written != nullptr);
        EXPECT_EQ(onVolume(QStringLiteral("Alps.cup")),
                  test.written ? QByteArray(test.written) : QByteArray("<missing>"));
        // Counts data fetches: one when a file is written, and none when no file qualifies.
        std::size_t dataRequests = 0;
        for (const auto& request : servers.state().log().of("assets"))
            dataRequests += request.path.ends_with("/data") ? 1 : 0;
        EXPECT_EQ(dataRequests, test.written ? 1u : 0u);
    }
}

TEST_F(CollectionsTest, AFailedFileAnswerWritesNothing) {
    // Alps has one file. Jura has none and is used for the file-listing check at the end.
    seed({collection("c1", "Alps.cup", {cupFile("f1", std::nullopt, "files/1/Alps.cup", "new")}),
          collection("c2", "Jura.cup", {})});
    const auto listed = await(cloud->getCollections(account));
    QFile old(QDir(volume.path()).filePath(QStringLiteral("Alps.cup")));
    // An existing file on the volume that a failed download must leave untouched.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    for (const int status : {500, 404, 401}) {
        SCOPED_TRACE(status);
        // The data request fails once with each status. All three throw, and the old content
        // stays.
        servers.state().faults().set("assets", "/v1/files/f1/data", sim::Fault::status(status).once());
        EXPECT_THROW(await(cloud->downloadCollection(listed[0], account, volume.path(), QStringLiteral("Alps.cup"))),
                     toolkit::Error);
        EXPECT_EQ(onVolume(QStringLiteral("Alps.cup")), "old");
    }
    // No temporary or partial file is left next to the original, hidden entries included.
    EXPECT_EQ(QDir(volume.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Alps.cup")});

    // A collection without its file listing fails too.
    servers.state().setReply("assets", "/v1/assets/c2/files", sim::Reply::json({{"total", 0}}));
    // A file listing with a total but no embedded list throws, just as the broken collection pages
    // did.
    EXPECT_THROW(await(cloud->downloadCollection(listed[1], account, volume.path(), QStringLiteral("Jura.cup"))),
                 toolkit::Error);
}

}  // namespace
