/*
 * Builds a settings row once and then restyles it through configure, which the constructor calls
 * last so that every child already sits in the layout. configure shows the switch when params
 * carry a value and the OPEN button otherwise. It routes both controls to the one onChanged
 * callback: the switch passes its new state and the button passes nullopt.
 */
#include "updater/ui/widgets/brand_settings_item.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "toolkit/accessible_text.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_switch.h"
#include "updater/ui/widgets/brand_text.h"

namespace quenmar {

BrandSettingsItem::BrandSettingsItem(const Params& params, QWidget* parent)
    : QWidget(parent),
      title_(new BrandText()),
      tag_(new BrandText(QStringLiteral(" • RECOMMENDED"),
                         {BrandStyles::tagSize, BrandStyles::secondaryColor, BrandStyles::w600})),
      subtitle_(new BrandText()),
      switch_(new BrandSwitch()),
      open_(new BrandButton()) {
    auto* titleLine = new QHBoxLayout();
    titleLine->setSpacing(0);
    titleLine->addWidget(title_, 0, Qt::AlignBottom);
    // Lifted by 2 above the common bottom.
    tag_->setContentsMargins(0, 0, 0, 2);
    titleLine->addWidget(tag_, 0, Qt::AlignBottom);
    titleLine->addStretch(1);

    auto* text = new QVBoxLayout();
    text->setSpacing(0);
    text->addLayout(titleLine);
    text->addWidget(subtitle_);
    subtitle_->setWordWrap(true);

    // The text column takes all spare width (stretch 1), while the switch and the button keep
    // their own size and align with the top of the first line.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(BrandStyles::gap4, BrandStyles::gap8, BrandStyles::gap4, BrandStyles::gap8);
    row->addLayout(text, 1);
    row->addWidget(switch_, 0, Qt::AlignTop);
    row->addWidget(open_, 0, Qt::AlignTop);
    configure(params);
}

void BrandSettingsItem::configure(const Params& params) {
    params_ = params;
    // Its control is found inside it by the row's title, e.g. "View Logs/OPEN".
    toolkit::setAccessibleName(*this, params_.title);
    title_->configure(params_.title, {BrandStyles::bodySize, BrandStyles::titleColor, BrandStyles::w500});
    tag_->setVisible(params_.recommended);
    subtitle_->configure(params_.subtitle, {BrandStyles::secondarySize, BrandStyles::titleColor, BrandStyles::w400});
    // The callback is copied, so the lambdas below own it instead of reading params_, which a
    // later configure replaces. With no onChanged both controls get an empty function, and the
    // switch is then left without focus or an action.
    const auto changed = params_.onChanged;
    switch_->setVisible(params_.value.has_value());
    open_->setVisible(!params_.value.has_value());
    if (params_.value) {
        // The lambda adapts the switch's plain bool into the optional that onChanged takes, so
        // every caller sees one signature.
        switch_->configure(*params_.value,
                           changed ? [changed](bool value) { changed(value); } : std::function<void(bool)>());
        toolkit::setAccessibleName(*switch_, params_.title);
    } else {
        open_->configure({.text = QStringLiteral("OPEN"),
                          .onPressed = changed ? [changed] { changed(std::nullopt); } : std::function<void()>()});
        toolkit::setAccessibleDescription(*open_, params_.title);
    }
}

}  // namespace quenmar
