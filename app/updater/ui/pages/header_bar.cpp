/*
 * Builds the header row from four items. Each item is wrapped in a TapBox that calls openMenu and
 * carries the item's accessible name, and the boxes are kept in order for items(). The row has 8
 * px side margins and 16 px top and bottom margins, and a trailing stretch pushes the items to the
 * left.
 */
#include "updater/ui/pages/header_bar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "toolkit/picture_view.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/tap_box.h"

namespace quenmar {

HeaderBar::HeaderBar(const AssetManager& assets, const QString& version, std::function<void()> openMenu,
                     QWidget* parent)
    : QWidget(parent) {
    struct Item {
        QWidget* block;
        QMargins room;
        QString name;
    };
    // Each margin is the room an item gets inside its box; the version's 4 px top margin sets it
    // lower than the title beside it.
    const Item items[] = {
        {new toolkit::PictureView(assets.iconBurger), QMargins(8, 0, 8, 0), QStringLiteral("Menu")},
        {new toolkit::PictureView(assets.iconUpdater), QMargins(8, 0, 8, 0), QStringLiteral("Quenmar Updater icon")},
        {new BrandText(QStringLiteral("Quenmar Updater"), {.size = BrandStyles::dialogTitleSize}), QMargins(6, 0, 6, 0),
         QStringLiteral("Quenmar Updater")},
        {new BrandText(version, {.size = BrandStyles::buttonSize}), QMargins(2, 4, 0, 0), version},
    };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(BrandStyles::gap8, BrandStyles::gap16, BrandStyles::gap8, BrandStyles::gap16);
    row->setSpacing(0);
    for (const Item& item : items) {
        auto* box = new TapBox(item.block, item.room, openMenu);
        box->setAccessibleName(item.name);
        items_.push_back(box);
        row->addWidget(box, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
}

// On every paint, fills the whole bar with the panel background.
void HeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BrandStyles::panelBackgroundColor);
}

}  // namespace quenmar
