#include "updater/ui/widgets/tap_box.h"

#include <QHBoxLayout>

namespace quenmar {

TapBox::TapBox(QWidget* child, QMargins room, std::function<void()> onTap, QWidget* parent)
    : TapArea(parent), child_(child) {
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(room);
    box->setSpacing(0);
    box->addWidget(child_);
    // The block only shows; the click belongs to the box.
    child_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setOnTap(std::move(onTap));
}

}  // namespace quenmar
