/*
 * Builds one update row once and refreshes it through configure, which the constructor calls last.
 * The row is a fixed-width icon column beside a column holding the title line, the progress line
 * and the status text. configure chooses between the progress line and the status text by whether
 * the status has a progress value, and labels the button CANCEL or UPDATE by the same test. The
 * row paints its own background under the tap area's ink, and configure repaints it only when the
 * colour changes.
 */
#include "updater/ui/widgets/brand_update_item.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "toolkit/accessible_text.h"
#include "toolkit/picture_view.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_progress_bar.h"
#include "updater/ui/widgets/brand_text.h"

namespace quenmar {

namespace {
// A fixed width gives titles in stacked rows the same x, even when their icons differ in width.
constexpr int iconBoxWidth = 20;
const TextStyle statusStyle{BrandStyles::secondarySize, BrandStyles::bodyColor, std::nullopt};
}  // namespace

// Delegates, so both constructors build the same tree.
BrandUpdateItem::BrandUpdateItem(QWidget* parent) : BrandUpdateItem(Params(), parent) {}

BrandUpdateItem::BrandUpdateItem(const Params& params, QWidget* parent)
    : TapArea(parent),
      icon_(new toolkit::PictureView()),
      title_(new BrandText()),
      button_(new BrandButton()),
      progressLine_(new QWidget()),
      bar_(new BrandProgressBar()),
      percent_(new BrandText(QString(), statusStyle)),
      statusText_(new BrandText(QString(), statusStyle)) {
    auto* iconBox = new QVBoxLayout();
    iconBox->setContentsMargins(0, 2, 0, 0);
    iconBox->addWidget(icon_, 0, Qt::AlignHCenter | Qt::AlignTop);
    auto* iconHolder = new QWidget();
    iconHolder->setFixedWidth(iconBoxWidth);
    iconHolder->setLayout(iconBox);

    auto* titleLine = new QHBoxLayout();
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->addWidget(title_, 1);
    titleLine->addWidget(button_);

    auto* progress = new QHBoxLayout(progressLine_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(BrandStyles::gap16);
    progress->addWidget(bar_, 1, Qt::AlignVCenter);
    progress->addWidget(percent_);

    // Never clipped, and one line high also when empty.
    statusText_->setWordWrap(true);
    // The status style was already applied in the initializer list, so this height is one line of
    // the status font.
    statusText_->setMinimumHeight(statusText_->fontMetrics().height());
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addLayout(titleLine);
    column->addWidget(progressLine_);
    column->addWidget(statusText_);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(BrandStyles::gap4, BrandStyles::gap8, BrandStyles::gap4, BrandStyles::gap8);
    row->setSpacing(BrandStyles::gap8);
    row->addWidget(iconHolder, 0, Qt::AlignTop);
    row->addLayout(column, 1);
    // Keeps the column at the top when the icon column is the taller of the two.
    row->setAlignment(column, Qt::AlignTop);
    configure(params);
}

void BrandUpdateItem::configure(const Params& params) {
    // The row draws its background itself; the parts below repaint themselves.
    const bool background = params.color != params_.color;
    params_ = params;
    const BrandUpdateStatus& status = params_.status;
    icon_->setPicture(status.icon);
    title_->configure(params_.title, {params_.fontSize, params_.titleColor, params_.fontWeight});
    toolkit::setAccessibleName(*this, params_.title);
    setOnTap(params_.onTap);

    button_->setVisible(static_cast<bool>(params_.onPressed));
    if (params_.onPressed) {
        button_->configure({.text = status.isRunning() ? QStringLiteral("CANCEL") : QStringLiteral("UPDATE"),
                            .onPressed = params_.onPressed});
        toolkit::setAccessibleDescription(*button_, params_.title);
    }

    progressLine_->setVisible(status.isRunning());
    statusText_->setVisible(!status.isRunning());
    if (status.isRunning()) {
        // isRunning() guarantees that progress holds a value here. The text is taken from the
        // bar's own percent, so the label and the accessible value agree; for example 0.125 shows
        // "13 %".
        bar_->setProgress(*status.progress);
        toolkit::setAccessibleName(*bar_, params_.title);
        const QString percent = QString::number(bar_->percent()) + QStringLiteral(" %");
        if (percent != percent_->text()) {
            percent_->setText(percent);
            // Its box is the text's, so that the row is laid out again only when the
            // text's width changes, not with every new percentage.
            percent_->setFixedSize(percent_->sizeHint());
        }
    } else {
        // A missing text clears the line, and the minimum height set in the constructor keeps the
        // row from shrinking.
        statusText_->setText(status.text.value_or(QString()));
    }
    if (background)
        update();
}

void BrandUpdateItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), params_.color);
    paintInk(painter);
}

}  // namespace quenmar
