#pragma once

#include <QString>
#include <vector>

namespace quenmar {

// The maker's news as read from its feed: the items in the feed's order.
struct RssFeed {
    // One news item; a field the feed leaves out is empty.
    struct Item {
        QString title;
        QString description;
        QString link;

        bool operator==(const Item&) const = default;
    };

    std::vector<Item> items;
};

using RssItem = RssFeed::Item;

}  // namespace quenmar
