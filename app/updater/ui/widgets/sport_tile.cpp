/*
 * Builds a fixed square tile: a picture over a name inside a LabelBox, pushed to the bottom by a
 * stretch, with every click going to the tile itself as a TapArea. configure sets the picture, the
 * label's fill and text colour, the accessible name and the action. The tile paints only the hover
 * and press ink over its whole box, beneath its parts.
 */
#include "updater/ui/widgets/sport_tile.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "toolkit/accessible_text.h"
#include "toolkit/picture_view.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/widgets/brand_text.h"

namespace quenmar {

namespace {

constexpr double labelRadius = 2;
const QColor white = QColor::fromRgba(0xFFFFFFFF);

// The name's box: filled with the brand colour while chosen, bare otherwise.
class LabelBox : public QWidget {
public:
    using QWidget::QWidget;
    // Set by configure; paintEvent reads it, so each change needs an update of the box.
    bool filled = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!filled)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(BrandStyles::brandColor);
        painter.drawRoundedRect(QRectF(rect()), labelRadius, labelRadius);
    }
};

}  // namespace

SportTile::SportTile(QWidget* parent)
    : TapArea(parent), icon_(new toolkit::PictureView()), label_(new LabelBox()), name_(new BrandText()) {
    auto* labelRow = new QHBoxLayout(label_);
    labelRow->setContentsMargins(BrandStyles::gap8, BrandStyles::gap4, BrandStyles::gap8, BrandStyles::gap4);
    labelRow->addWidget(name_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch above pushes the icon and label to the bottom of the 110 by 110 tile.
    column->addStretch(1);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    column->addSpacing(BrandStyles::gap16);
    column->addWidget(label_, 0, Qt::AlignHCenter);
    // The parts only show; the click belongs to the tile.
    for (QWidget* part : {static_cast<QWidget*>(icon_), label_})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(side, side);
}

void SportTile::configure(const Params& params) {
    icon_->setPicture(params.icon);
    // Only a change of choice repaints the box; the name's style is set on every call.
    if (params.chosen != chosen_) {
        chosen_ = params.chosen;
        static_cast<LabelBox*>(label_)->filled = chosen_;
        label_->update();
    }
    name_->configure(params.name,
                     {BrandStyles::bodySize, params.chosen ? white : BrandStyles::bodyColor, BrandStyles::w500});
    toolkit::setAccessibleName(*this, params.name);
    setOnTap(params.onTap);
}

void SportTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The ink covers the tile's whole rectangle, behind the icon and the label.
    paintInk(painter);
}

}  // namespace quenmar
