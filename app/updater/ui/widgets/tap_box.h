#pragma once

#include <QMargins>

#include "updater/ui/widgets/tap_area.h"

namespace quenmar {

// One block with room around it, the whole box a click area (without a hover
// highlight of its own). Assistive technology names it by its accessible name.
class TapBox : public TapArea {
public:
    TapBox(QWidget* child, QMargins room, std::function<void()> onTap, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }

private:
    QWidget* child_;
};

}  // namespace quenmar
