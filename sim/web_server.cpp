/*
 * Registers the GET routes of the simulated web server on top of HttpServer, each answering from
 * the shared State. The version table and the news feed are rebuilt from state().content() on
 * every request, so a change to the content shows up on the next fetch. The product page, the
 * pairing article and the dated news paths return fixed HTML pages.
 */
#include "sim/web_server.h"

#include "sim/html_page.h"
#include "sim/maker_paths.h"
#include "sim/news_feed.h"
#include "sim/version_table.h"

namespace quenmar::sim {

WebServer::WebServer(State& state) : HttpServer("web", state) {
    get(std::string(MakerPaths::versionTable),
        [this](const auto&) { return Reply::text(VersionTable::render(this->state().content()->versions)); });
    get(std::string(MakerPaths::newsFeed), [this](const auto&) {
        // auto makes a copy, so the links made absolute here never change the shared content; a
        // link such as "/2021/x" becomes the web URL followed by "/2021/x".
        auto items = this->state().content()->news;
        for (NewsItem& item : items) {
            if (item.link.starts_with("/"))
                item.link = this->state().url("web") + item.link;
        }
        return Reply::text(NewsFeed::rss(items, this->state().url("web")), "application/rss+xml; charset=utf-8");
    });
    get(std::string(MakerPaths::productPage), [](const auto&) {
        return HtmlPage::reply("Quenmar Updater", "Download the latest Quenmar Updater for your computer.");
    });
    get(std::string(MakerPaths::pairingArticle), [](const auto&) {
        return HtmlPage::reply("Kivara: my devices", "Pair your instrument with your Kivara Cloud account.");
    });
    get("/20[0-9][0-9]/.+", [](const auto&) { return HtmlPage::reply("Quenmar news", "News from Quenmar."); });
}

}  // namespace quenmar::sim
