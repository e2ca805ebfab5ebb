#include "updater/rss_manager.h"

#include <QUrl>
#include <chrono>
#include <pugixml.hpp>

#include "toolkit/error.h"
#include "toolkit/platform.h"
#include "utils/html_text.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/server_config.h"

namespace quenmar {

namespace {

constexpr toolkit::Duration rotationInterval = std::chrono::seconds(10);

QCoro::Task<QByteArray> fetchFeed() {
    const QString address = ServerConfig::current().webUrl + QStringLiteral("/feed/");
    const DocumentAnswer answer = co_await requestDocument(QNetworkRequest(QUrl(address)), "GET", {});
    if (!answer.isSuccess()) {
        const QString reason = answer.reason.isEmpty() ? QString() : QStringLiteral(": ") + answer.reason;
        throw toolkit::Error(
            QStringLiteral("Request to %1 failed with status %2%3.").arg(address).arg(answer.status).arg(reason));
    }
    co_return answer.body;
}

// The text directly inside the item's child element name, with HTML's character
// references decoded; empty when the item has no such element.
QString fieldText(const pugi::xml_node& item, const char* name) {
    QByteArray text;
    for (const pugi::xml_node& node : item.child(name).children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += node.value();
    }
    return decodeHtmlReferences(QString::fromUtf8(text));
}

// Only web pages are opened: a link of the feed must not start other programs.
bool isWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

}  // namespace

QCoro::Task<bool> RssManager::refresh() {
    try {
        const QByteArray document = co_await fetchFeed();
        feed = parseFeed(document);
        index = feed->items.empty() ? std::nullopt : std::optional<std::size_t>(0);
        if (index) {
            item.setValue(feed->items[*index]);
            if (!timer.isActive())
                timer = toolkit::Scheduler::instance().periodic(rotationInterval, [this] { rotate(); });
        }
        co_return true;
    } catch (...) {
        log().emoji(marker::news, QStringLiteral("Failed refreshing Rss Manager: ") +
                                      toolkit::describeError(std::current_exception()).text);
        co_return false;
    }
}

void RssManager::rotate() {
    if (!index || !feed || feed->items.empty())
        return;
    index = (*index + 1) % feed->items.size();
    item.setValue(feed->items[*index]);
}

QCoro::Task<> RssManager::open() {
    const std::optional<RssItem>& shown = item.value();
    if (!shown)
        co_return;
    const QUrl link(shown->link.trimmed(), QUrl::StrictMode);
    if (isWebAddress(link))
        toolkit::Platform::current().openUrl(link);
}

RssFeed RssManager::parseFeed(const QByteArray& document) {
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed =
        xml.load_buffer(document.constData(), std::size_t(document.size()), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
        throw toolkit::Error(QStringLiteral("The feed is not XML: %1 at byte %2")
                                 .arg(QString::fromUtf8(parsed.description()))
                                 .arg(parsed.offset));
    const pugi::xml_node channel = xml.child("rss").child("channel");
    if (!channel)
        throw toolkit::Error("The feed is not an RSS document");
    RssFeed rss;
    for (const pugi::xml_node& node : channel.children("item"))
        rss.items.push_back({fieldText(node, "title"), fieldText(node, "description"), fieldText(node, "link")});
    return rss;
}

}  // namespace quenmar
