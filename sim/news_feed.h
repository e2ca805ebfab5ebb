#pragma once

#include <string>
#include <vector>

#include "sim/maker_content.h"

namespace quenmar::sim {

// The maker's news as an RSS 2.0 document.
struct NewsFeed {
    static std::string rss(const std::vector<NewsItem>& items, const std::string& siteUrl);
};

}  // namespace quenmar::sim
