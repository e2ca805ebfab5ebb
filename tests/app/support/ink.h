#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

namespace testing_support {

// The strongest ink inside an area of a drawn image: the pixel farthest from white.
QRgb inkIn(const QImage& image, const QRect& area);
// What widget covers of window, in window's coordinates.
QRect areaIn(const QWidget* widget, const QWidget* window);
// Antialiased glyphs reach their colour only in their thickest strokes.
void expectInk(QRgb drawn, QRgb wanted);

}  // namespace testing_support
