#include "updater/rss_manager.h"

#include <QUrl>
#include <chrono>
#include <pugixml.hpp>

#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "toolkit/platform.h"
#include "utils/html_text.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/server_config.h"

namespace quenmar {

namespace {

constexpr toolkit::Duration rotationInterval = std::chrono::seconds(10);
// The footer shows a few items, each a line or two: no feed needs more.
constexpr std::size_t kItemsKept = 100;
constexpr qsizetype kFieldCharacters = 4096;

QCoro::Task<QByteArray> fetchFeed() {
    const QString address = ServerConfig::current().webUrl + QStringLiteral("/feed/");
    const DocumentAnswer answer = co_await requestDocument(QNetworkRequest(QUrl(address)), "GET", {});
    if (!answer.isSuccess()) {
        const QString reason = answer.reason.isEmpty() ? QString() : QStringLiteral(": ") + answer.reason;
        throw toolkit::Error(QStringLiteral("Request to %1 failed with status %2%3.")
                                 .arg(address, QString::number(answer.status), reason));
    }
    co_return answer.body;
}

// The text directly inside the item's child element name, with HTML's character
// references decoded, at most kFieldCharacters of it; empty when the item has no
// such element.
DecodedHtml fieldText(const pugi::xml_node& item, const char* name) {
    QByteArray text;
    for (const pugi::xml_node& node : item.child(name).children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += node.value();
    }
    // A field may be megabytes long: only a growing beginning of it is decoded,
    // until what was decoded of it reaches the limit before its end. References
    // there ended before it too, as they would in the whole text.
    for (qsizetype taken = 64 << 10;; taken *= 4) {
        const bool whole = taken >= text.size();
        DecodedHtml decoded =
            decodeHtmlReferences(QString::fromUtf8(text.first(std::min(taken, text.size()))), kFieldCharacters);
        if (whole || !decoded.whole)
            return decoded;
    }
}

// A link cut short would lead elsewhere: a longer one is dropped.
QString linkText(const pugi::xml_node& item) {
    DecodedHtml link = fieldText(item, "link");
    return link.whole ? std::move(link.text) : QString();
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
        retry_.succeeded();
        co_return true;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const auto again = [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                toolkit::spawn(self, self->refresh());
        };
        if (!retry_.retry(marker::news, QStringLiteral("Refresh of the news"), failure, again))
            log().emoji(marker::news,
                        QStringLiteral("Failed refreshing Rss Manager: ") + toolkit::describeError(failure).text);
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
    for (const pugi::xml_node& node : channel.children("item")) {
        if (rss.items.size() == kItemsKept)
            break;
        rss.items.push_back({fieldText(node, "title").text, fieldText(node, "description").text, linkText(node)});
    }
    return rss;
}

}  // namespace quenmar
