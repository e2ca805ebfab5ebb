/*
 * Lays out the device card as one row: the picture, a 16 px gap, then either the device's two
 * lines or the connect hint with its help link, all vertically centred. configure loads the
 * picture, shows one of the two blocks, sets the texts, and switches the row between left-aligned
 * and centred by changing the leading stretch.
 */
#include "updater/ui/pages/device_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "toolkit/picture_view.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/tap_box.h"

namespace quenmar {

namespace {

// Both styles leave the weight unset, so their text draws at weight 400.
const TextStyle headline{BrandStyles::pageTitleSize, BrandStyles::titleColor, std::nullopt};
const TextStyle bodyLine{BrandStyles::secondarySize, BrandStyles::bodyColor, std::nullopt};

// A column of lines with the given gaps between them, vertically centred.
QWidget* lines(const std::vector<std::pair<QWidget*, int>>& items) {
    auto* block = new QWidget();
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& [line, gapBefore] : items) {
        column->addSpacing(gapBefore);
        column->addWidget(line, 0, Qt::AlignLeft);
    }
    return block;
}

}  // namespace

DeviceCard::DeviceCard(std::function<void()> openHelp, QWidget* parent)
    : QWidget(parent),
      picture_(new toolkit::PictureView()),
      name_(new BrandText(QString(), headline)),
      serialLine_(new BrandText(QString(), bodyLine)) {
    picture_->setHeight(pictureHeight);
    // The serial line sits 4 px below the name; the name's gap of 0 adds a zero-height spacing.
    deviceLines_ = lines({{name_, 0}, {serialLine_, BrandStyles::gap4}});

    auto* link = new BrandText(QStringLiteral("This might help"),
                               {BrandStyles::secondarySize, BrandStyles::linkColor, std::nullopt});
    helpLink_ = new TapBox(link, QMargins(), std::move(openHelp));
    helpLink_->setAccessibleName(link->text());
    // The help link, wrapped in a TapBox that calls openHelp, sits 1 px below "Having problems?".
    connectHint_ = lines({{new BrandText(QStringLiteral("Connect device to USB"), headline), 0},
                          {new BrandText(QStringLiteral("Having problems?"), bodyLine), BrandStyles::gap4},
                          {helpLink_, 1}});

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // This is item 0 of the row; configure sets its stretch to 0 or 1 against the trailing stretch
    // of 1.
    row->addStretch(0);
    row->addWidget(picture_, 0, Qt::AlignVCenter);
    row->addSpacing(BrandStyles::gap16);
    row->addWidget(deviceLines_, 0, Qt::AlignVCenter);
    row->addWidget(connectHint_, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

void DeviceCard::configure(const Params& params) {
    picture_->setPicture(params.picture);
    deviceLines_->setVisible(params.device.has_value());
    connectHint_->setVisible(!params.device);
    // Left aligned with a device, centred without.
    static_cast<QHBoxLayout*>(layout())->setStretch(0, params.device ? 0 : 1);
    // The texts change only with a device; while hidden, the lines keep the last device's texts.
    if (params.device) {
        name_->setText(params.device->name);
        serialLine_->setText(params.device->serialLine);
    }
}

}  // namespace quenmar
