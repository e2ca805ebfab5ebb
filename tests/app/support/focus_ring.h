#pragma once

#include <QImage>
#include <QRect>
#include <vector>

namespace testing_support {

// What lies where the focus ring goes around area (in image's coordinates): the two
// pixels of the band next outside it, all around.
struct RingPixels {
    std::vector<QRgb> band;
    // The line between the band and the control.
    std::vector<QRgb> gap;
};
RingPixels ringAround(const QImage& image, const QRect& area);

// Expects the ring of the house style around area: the band in the title colour and
// the gap in the page colour, and each standing out (3:1 at least) from what lies
// on its other side: the page outside, the control's edge inside.
void expectRing(const QImage& image, const QRect& area);
// Expects nothing of a ring around area: no pixel of its band in the title colour.
void expectNoRing(const QImage& image, const QRect& area);

// The contrast of two colours as readers of a screen perceive it (1 to 21).
double contrast(QRgb one, QRgb other);

}  // namespace testing_support
