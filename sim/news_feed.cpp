/*
 * Renders the news items as an RSS 2.0 channel in the given order, escaping every inserted text
 * through MarkupText. Each item's link also serves as its permalink guid and is written as given,
 * not joined with siteUrl. A "/" is appended to siteUrl for the channel link.
 */
#include "sim/news_feed.h"

#include "sim/markup_text.h"

namespace quenmar::sim {

std::string NewsFeed::rss(const std::vector<NewsItem>& items, const std::string& siteUrl) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n";
    xml += "<title>Quenmar</title>\n<link>" + MarkupText::escaped(siteUrl) + "/</link>\n";
    xml += "<description>News from Quenmar</description>\n<language>en-US</language>\n";
    for (const NewsItem& item : items) {
        xml += "<item>\n";
        xml += "<title>" + MarkupText::escaped(item.title) + "</title>\n";
        xml += "<link>" + MarkupText::escaped(item.link) + "</link>\n";
        xml += "<pubDate>" + MarkupText::escaped(item.pubDate) + "</pubDate>\n";
        xml += "<guid isPermaLink=\"true\">" + MarkupText::escaped(item.link) + "</guid>\n";
        xml += "<description>" + MarkupText::escaped(item.description) + "</description>\n";
        xml += "</item>\n";
    }
    xml += "</channel>\n</rss>\n";
    return xml;
}

}  // namespace quenmar::sim
