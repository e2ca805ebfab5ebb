#include "sim/news_feed.h"

namespace quenmar::sim {

namespace {

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string NewsFeed::rss(const std::vector<NewsItem>& items, const std::string& siteUrl) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n";
    xml += "<title>Quenmar</title>\n<link>" + escaped(siteUrl) + "/</link>\n";
    xml += "<description>News from Quenmar</description>\n<language>en-US</language>\n";
    for (const NewsItem& item : items) {
        xml += "<item>\n";
        xml += "<title>" + escaped(item.title) + "</title>\n";
        xml += "<link>" + escaped(item.link) + "</link>\n";
        xml += "<pubDate>" + escaped(item.pubDate) + "</pubDate>\n";
        xml += "<guid isPermaLink=\"true\">" + escaped(item.link) + "</guid>\n";
        xml += "<description>" + escaped(item.description) + "</description>\n";
        xml += "</item>\n";
    }
    xml += "</channel>\n</rss>\n";
    return xml;
}

}  // namespace quenmar::sim
