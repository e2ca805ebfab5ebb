/*
 * Checks RssManager against a simulated web server, with time moved by hand. A refresh fetches and
 * parses the feed and shows its first item, then a timer moves to the next item each tick. Other
 * tests pin down how fields are parsed and bounded, and that a failed refresh keeps what was
 * shown. They also cover retrying an unreachable server, and check that open only follows the
 * shown item's web link. Each test gets a fresh fixture, so the manager starts with nothing shown.
 */
#include "updater/rss_manager.h"

#include <gtest/gtest.h>

#include "sim/maker_paths.h"
#include "support/log_capture.h"
#include "support/loop_watch.h"
#include "support/pump.h"
#include "support/simulated_servers.h"
#include "toolkit/simulated_platform.h"

using namespace quenmar;
using testing_support::await;
using testing_support::pumpUntil;
namespace sim = quenmar::sim;

namespace {

// Path on the simulated web server where the feed is served; serve() replaces the reply at this
// path.
const std::string feedPath(sim::MakerPaths::newsFeed);
// The rotation period the first test relies on: each advance of the clock by this much shows the
// next item.
constexpr auto tick = std::chrono::seconds(10);

// Wraps item markup in an RSS 2.0 document with one channel, so a test writes only the items it
// needs; an empty string gives a channel with no items.
std::string rss(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Quenmar</title>" + items +
           "</channel></rss>";
}

// The news against the simulator's web server, on the manual clock.
class RssManagerTest : public ::testing::Test {
protected:
    // Makes the simulated platform current for the test, so links opened during it land in its
    // openedUrls list; the destructor body unsets it before any member is destroyed.
    RssManagerTest() { toolkit::Platform::setCurrent(platform); }
    ~RssManagerTest() override { toolkit::Platform::setCurrent(nullptr); }

    // Every later refresh gets this document from the web server at the feed path, sent as
    // application/rss+xml.
    void serve(const std::string& document) {
        servers.state().setReply("web", feedPath, sim::Reply::text(document, "application/rss+xml"));
    }
    // Reads as "none" when no item is shown, so a list of snapshots records a gap instead of
    // dereferencing an empty value.
    QString shownTitle() const { return news.item.value() ? news.item.value()->title : QStringLiteral("none"); }

    // Members are built in declaration order and destroyed in reverse, so the servers, clock and
    // log capture exist before the manager and outlive it.
    testing_support::SimulatedServers servers;
    testing_support::ManualClock clock;
    testing_support::LogCapture log;
    std::shared_ptr<toolkit::SimulatedPlatform> platform =
        std::make_shared<toolkit::SimulatedPlatform>(toolkit::OperatingSystem::Linux);
    RssManager news;
};

TEST_F(RssManagerTest, ShowsTheFirstItemAtOnceThenTheNextEveryTenSeconds) {
    // Without serve(), a refresh gets the simulator's default feed, whose three items are read
    // here to build the expectations.
    const auto items = servers.state().content()->news;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(await(news.refresh()));
    // The feed's links are relative to the web server, so the shown link reads as the configured
    // webUrl followed by the item's link.
    EXPECT_EQ(news.item.value()->link, ServerConfig::current().webUrl + QString::fromStdString(items[0].link));
    EXPECT_EQ(news.item.value()->description, QString::fromStdString(items[0].description));

    QStringList shown{shownTitle()};
    // Four ticks after the first item give five snapshots; with three items the rotation wraps, so
    // the titles read 0, 1, 2, 0, 1.
    for (int i = 0; i < 4; ++i) {
        clock.advance(tick);
        shown.append(shownTitle());
    }
    const auto title = [&](std::size_t i) { return QString::fromStdString(items[i].title); };
    EXPECT_EQ(shown, (QStringList{title(0), title(1), title(2), title(0), title(1)}));

    // A second refresh starts again at the first item, on the one timer.
    EXPECT_TRUE(await(news.refresh()));
    EXPECT_EQ(shownTitle(), title(0));
    clock.advance(tick);
    EXPECT_EQ(shownTitle(), title(1));
}

TEST_F(RssManagerTest, FieldsAreParsedFirstAndTheirCharacterReferencesDecodedAfter) {
    // The XML parse turns &amp;amp; into &amp; and &lt;b&gt; into <b>. A later pass decodes the
    // references left, including &nbsp;, &eacute; and &#x2013;. A single & survives from
    // &amp;amp;, which shows that decoding happens once, after parsing.
    serve(
        rss("<item><title>Wind &amp;amp; weather</title>"
            "<description>&lt;b&gt;Gusts&lt;/b&gt;&nbsp;ahead &#x2013; caf&eacute;</description>"
            "<link>https://example.org/gusts</link></item>"
            "<item><description><![CDATA[Rain & <i>hail</i>]]></description></item>"));
    // The second item's CDATA section is taken as text, so its & and its tags stay as written and
    // are not decoded further.
    EXPECT_TRUE(await(news.refresh()));
    ASSERT_EQ(news.feed->items.size(), 2u);
    EXPECT_EQ(news.feed->items[0],
              (RssItem{QStringLiteral("Wind & weather"), QStringLiteral("<b>Gusts</b>\u00a0ahead \u2013 caf\u00e9"),
                       QStringLiteral("https://example.org/gusts")}));
    // A missing field reads as empty text.
    EXPECT_EQ(news.feed->items[1], (RssItem{QString(), QStringLiteral("Rain & <i>hail</i>"), QString()}));
    // After a refresh, the shown item is the first parsed item, compared field by field.
    EXPECT_EQ(news.item.value(), news.feed->items[0]);
}

TEST_F(RssManagerTest, AFeedKeepsItsFirstHundredItemsAndFieldsOfBoundedLength) {
    // A title of 15 MiB, each of its characters two bytes long, and a link one
    // character too long to be followed.
    std::string items = "<item><title>";
    // (15 << 20) / 2 = 7,864,320 repetitions of the two-byte UTF-8 é make 15 MiB; the title keeps
    // only its first 4096 characters.
    for (int i = 0; i < (15 << 20) / 2; ++i)
        items += "\xC3\xA9";
    items += "</title><description>";
    // Each &amp;amp; parses to &amp; and decodes to one ampersand: 5000 of them give 5000
    // ampersands, cut to 4096.
    for (int i = 0; i < 5000; ++i)
        items += "&amp;amp;";
    items += "</description><link>https://example.org/" + std::string(4096 - 20, 'x') + "y</link></item>";
    // Items 1 to 149 bring the feed to 150 items. Only the first 100 are kept, so the last kept
    // title is 99. Each of their links is exactly 4096 characters long and stays.
    for (int i = 1; i < 150; ++i)
        items += "<item><title>" + std::to_string(i) + "</title><link>https://example.org/" +
                 std::string(4096 - 20, 'x') + "</link></item>";
    serve(rss(items));

    // The watch records the longest time the event loop was held during the refresh; parsing about
    // 15 MiB must stay under the loose bound.
    const testing_support::LoopWatch watch;
    EXPECT_TRUE(await(news.refresh()));
    EXPECT_LT(watch.longestHold(), testing_support::looseHold());
    ASSERT_EQ(news.feed->items.size(), 100u);
    const RssItem& first = news.feed->items.front();
    EXPECT_EQ(first.title, QString(4096, QChar(0xE9)));
    EXPECT_EQ(first.description, QString(4096, QLatin1Char('&')));
    EXPECT_EQ(first.link, QString());
    EXPECT_EQ(news.feed->items.back().title, QStringLiteral("99"));
    EXPECT_EQ(news.feed->items.back().link.size(), 4096);
}

TEST_F(RssManagerTest, AFailedRefreshLogsAndKeepsWhatWasShown) {
    // The first refresh fails with a 404. It logs one line naming the status, shows no item and
    // starts no rotation timer.
    servers.state().faults().set("web", feedPath, sim::Fault::status(404));
    EXPECT_FALSE(await(news.refresh()));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("📰 Failed refreshing Rss Manager: ")))
        << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("404"))) << log.lines[0].toStdString();
    EXPECT_FALSE(news.item.value());
    EXPECT_FALSE(news.timer.isActive());
    servers.state().faults().clearAll();

    // With the faults cleared, the default feed loads; its first item is the one that each later
    // failure must keep.
    EXPECT_TRUE(await(news.refresh()));
    const auto first = news.item.value();
    // An unclosed RSS document and a document of another feed format both fail to parse. Each logs
    // a failure and leaves the shown item and the three parsed items as they were.
    for (const std::string& document : {std::string("<rss><channel><item>"), std::string("<feed><entry/></feed>")}) {
        SCOPED_TRACE(document);
        log.lines.clear();
        serve(document);
        EXPECT_FALSE(await(news.refresh()));
        EXPECT_EQ(log.indexOf(QStringLiteral("📰 Failed refreshing Rss Manager: ")), 0);
        EXPECT_EQ(news.item.value(), first);
        EXPECT_EQ(news.feed->items.size(), 3u);
    }
}

// A computer that starts before its network: the footer fills once the web server answers.
TEST_F(RssManagerTest, AWebServerOutOfReachIsAskedAgainUntilTheNewsShow) {
    const auto shared = std::make_shared<RssManager>();
    // Stopped before the first refresh, the server cannot be reached, so the refresh fails and
    // logs that it will try again in 5 s.
    servers.stop();
    EXPECT_FALSE(await(shared->refresh()));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("📰 Refresh of the news could not reach its server (")));
    EXPECT_TRUE(log.lines[0].endsWith(QStringLiteral("; next try in 5 s")));

    servers.start();
    // Advancing by the first retry wait fires the retry once the servers are back, and pumpUntil
    // turns the loop until an item shows.
    clock.advance(ReachRetry::firstWait);
    ASSERT_TRUE(pumpUntil([&] { return shared->item.value().has_value(); }));
    EXPECT_EQ(shared->feed->items.size(), 3u);
    // The successful retry logs nothing, so the log still holds only the line about the
    // unreachable server.
    EXPECT_EQ(log.lines.size(), 1);
}

TEST_F(RssManagerTest, AFeedWithoutItemsShowsNothingAndStartsNoRotation) {
    // An empty channel parses to a feed with no items: no index, no item, and the rotation timer
    // stays off.
    serve(rss(""));
    EXPECT_TRUE(await(news.refresh()));
    EXPECT_TRUE(news.feed->items.empty());
    EXPECT_FALSE(news.index);
    EXPECT_FALSE(news.item.value());
    EXPECT_FALSE(news.timer.isActive());
}

TEST_F(RssManagerTest, OpenOpensOnlyTheShownWebLink) {
    await(news.open());
    EXPECT_TRUE(platform->openedUrls.isEmpty());  // nothing shown yet

    EXPECT_TRUE(await(news.refresh()));
    await(news.open());
    // After a refresh, open() passes the shown item's link to the platform exactly once.
    EXPECT_EQ(platform->openedUrls, QList<QUrl>{QUrl(news.item.value()->link)});

    // Links of other schemes, and text that is no URL, are refreshed like any item, but open()
    // never passes them to the platform.
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "quenmar-updater:install", "not a link"}) {
        SCOPED_TRACE(link);
        platform->openedUrls.clear();
        serve(rss(std::string("<item><title>x</title><link>") + link + "</link></item>"));
        EXPECT_TRUE(await(news.refresh()));
        await(news.open());
        EXPECT_TRUE(platform->openedUrls.isEmpty());
    }
}

}  // namespace
