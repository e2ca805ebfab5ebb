/*
 * Lays the children out left to right with 8 of margin at each side and 16 between neighbours, and
 * ends with a stretch that keeps them packed at the left.
 */
#include "updater/ui/widgets/brand_row.h"

#include <QHBoxLayout>

#include "updater/ui/brand_styles.h"

namespace quenmar {

BrandRow::BrandRow(const QList<QWidget*>& children, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(BrandStyles::gap8, 0, BrandStyles::gap8, 0);
    layout->setSpacing(2 * BrandStyles::gap8);
    for (QWidget* child : children)
        layout->addWidget(child, 0, Qt::AlignVCenter);
    layout->addStretch(1);
}

}  // namespace quenmar
