#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <memory>
#include <optional>

#include "toolkit/scheduler.h"
#include "toolkit/value_notifier.h"
#include "updater/rss_feed.h"
#include "utils/reach_retry.h"

namespace quenmar {

// The news shown in the main page's footer: the feed is read once, its first item
// shown at once and the next one every 10 seconds, round and round. A read that
// could not reach the web server is tried again until one succeeds (when held by a
// shared pointer).
class RssManager : public std::enable_shared_from_this<RssManager> {
public:
    // The shown item; none until a refresh finds items.
    toolkit::ValueNotifier<std::optional<RssItem>> item;
    // Absent until a refresh succeeds.
    std::optional<RssFeed> feed;
    // Position of the shown item in feed; absent when the feed has no items.
    std::optional<std::size_t> index;
    // The rotation, made by the first refresh that finds items and never cancelled.
    toolkit::Timer timer;

    // Reads the feed and shows its first item; false (and a logged line) on any failure.
    QCoro::Task<bool> refresh();
    // Opens the shown item's link in the browser; nothing without an item or with a
    // link that is not a web address.
    QCoro::Task<> open();

    // Reads an RSS document; raises toolkit::Error when it is not XML or not RSS.
    // Character references of HTML in a field's text are decoded after parsing.
    // Only the first 100 items are kept; a title or description is cut to 4,096
    // characters, a longer link is dropped.
    static RssFeed parseFeed(const QByteArray& document);

private:
    void rotate();

    ReachRetry retry_;
};

}  // namespace quenmar
