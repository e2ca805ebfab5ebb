/*
 * Provides a tappable menu row: a fixed-width icon box beside a title. configure replaces the
 * parameters, icon, accessible name and tap action, then restyles the title. Hover changes only
 * the title's colour: brand colour while hovered, the configured colour otherwise.
 */
#include "updater/ui/widgets/brand_menu_item.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "toolkit/accessible_text.h"
#include "toolkit/picture_view.h"
#include "updater/ui/widgets/brand_row.h"
#include "updater/ui/widgets/brand_text.h"

namespace quenmar {

namespace {
constexpr int iconBoxWidth = 20;
}

BrandMenuItem::BrandMenuItem(const Params& params, QWidget* parent)
    : TapArea(parent), icon_(new toolkit::PictureView()), title_(new BrandText()) {
    auto* iconBox = new QWidget();
    // The fixed width keeps every title at the same left edge whatever the icon's width.
    iconBox->setFixedWidth(iconBoxWidth);
    auto* iconLayout = new QHBoxLayout(iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(icon_, 0, Qt::AlignCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, BrandStyles::gap8, 0, BrandStyles::gap8);
    column->addWidget(new BrandRow({iconBox, title_}));
    configure(params);
}

void BrandMenuItem::configure(const Params& params) {
    params_ = params;
    icon_->setPicture(params_.icon);
    // The title becomes the accessible name of the whole row.
    toolkit::setAccessibleName(*this, params_.title);
    setOnTap(params_.onTap);
    styleTitle();
}

// Hover restyles the title alone; the icon and the tap action stay as they are.
void BrandMenuItem::hoverChanged() { styleTitle(); }

void BrandMenuItem::styleTitle() {
    title_->configure(params_.title,
                      {params_.fontSize, isHovered() ? BrandStyles::brandColor : params_.color, params_.fontWeight});
}

}  // namespace quenmar
