/*
 * Builds the bar below each page: an icon on the left and, beside it, a column with a news title
 * and a description cut to a few lines, all over a panel background. The constructor lays out the
 * widgets and makes them ignore the mouse, so every click reaches the TapArea base and its onTap.
 * It ends by calling configure with no item, so the bar starts with the icon alone. Later calls to
 * configure fill in an item's texts, or hide the column again.
 */
#include "updater/ui/pages/news_footer.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "toolkit/accessible_text.h"
#include "toolkit/picture_view.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/wrapped_text.h"

namespace quenmar {

namespace {
// Passed as maxLines to WrappedText, so a long description is cut after two lines.
constexpr int descriptionLines = 2;
}

NewsFooter::NewsFooter(const AssetManager& assets, std::function<void()> onTap, QWidget* parent)
    : TapArea(parent),
      news_(new QWidget()),
      title_(new BrandText(QString(), {BrandStyles::bodySize, BrandStyles::bodyColor, std::nullopt})),
      description_(new WrappedText()) {
    auto* icon = new QWidget();
    auto* iconBox = new QHBoxLayout(icon);
    iconBox->setContentsMargins(BrandStyles::gap8, BrandStyles::gap4, BrandStyles::gap8, BrandStyles::gap4);
    iconBox->addWidget(new toolkit::PictureView(assets.iconRss));

    title_->setWordWrap(true);
    auto* column = new QVBoxLayout(news_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(BrandStyles::gap4);
    column->addWidget(title_);
    column->addWidget(description_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(BrandStyles::gap8, BrandStyles::gap16, BrandStyles::gap8, BrandStyles::gap16);
    row->setSpacing(0);
    row->addWidget(icon, 0, Qt::AlignTop);
    // Stretch factor 1 gives the news column all the width the icon leaves.
    row->addWidget(news_, 1, Qt::AlignTop);
    // The texts only show; the click belongs to the bar.
    for (QWidget* block : {icon, news_})
        block->setAttribute(Qt::WA_TransparentForMouseEvents);
    setOnTap(std::move(onTap));
    // Starts with no item: the column is hidden and the accessible name is the fixed label.
    configure(std::nullopt);
}

void NewsFooter::configure(const std::optional<RssItem>& item) {
    // Without an item the column hides, and the accessible name falls back to a fixed label so the
    // bar still has one.
    news_->setVisible(item.has_value());
    toolkit::setAccessibleName(*this, item ? item->title : QStringLiteral("News"));
    // The earlier texts stay in the hidden column; they are replaced only when an item arrives.
    if (!item)
        return;
    title_->setText(item->title);
    description_->configure({.text = item->description,
                             .style = {BrandStyles::secondarySize, BrandStyles::secondaryColor, std::nullopt},
                             .maxLines = descriptionLines});
}

void NewsFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole rect on each paint, so the bar draws its own background under the child
    // widgets.
    painter.fillRect(rect(), BrandStyles::panelBackgroundColor);
}

}  // namespace quenmar
