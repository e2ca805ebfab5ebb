#pragma once

#include <optional>

#include "updater/rss_feed.h"
#include "updater/ui/widgets/tap_area.h"

namespace quenmar {

class AssetManager;
class BrandText;
class WrappedText;

// The bar below every page: the news icon and, when there is one, the shown news
// item's title and the start of its description (two lines at most). A click
// anywhere on it opens the item.
class NewsFooter : public TapArea {
public:
    NewsFooter(const AssetManager& assets, std::function<void()> onTap, QWidget* parent = nullptr);

    void configure(const std::optional<RssItem>& item);

    QWidget* news() const { return news_; }
    BrandText* title() const { return title_; }
    WrappedText* description() const { return description_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* news_;
    BrandText* title_;
    WrappedText* description_;
};

}  // namespace quenmar
