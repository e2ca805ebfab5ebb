#pragma once

#include <QList>
#include <QWidget>

namespace quenmar {

// Blocks side by side from the left across the full width, centred vertically,
// each with 8 of room on its left and on its right.
class BrandRow : public QWidget {
public:
    explicit BrandRow(const QList<QWidget*>& children, QWidget* parent = nullptr);
};

}  // namespace quenmar
