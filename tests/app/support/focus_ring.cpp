/*
 * Checks the focus ring in rendered images. ringAround walks outlines one pixel further out from
 * the area at each step, sorting the outer ones into the band and the inner ones into the gap.
 * expectRing compares them with the house colours and with the WCAG contrast ratio.
 */
#include "support/focus_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "updater/ui/brand_styles.h"

namespace testing_support {

namespace {

using quenmar::BrandStyles;

constexpr int band = BrandStyles::focusRingWidth;
constexpr int span = BrandStyles::focusRingWidth + BrandStyles::focusRingGap;

// Each pixel of the rectangle's outline.
void alongOutline(const QRect& outline, const std::function<void(QPoint)>& visit) {
    for (int x = outline.left(); x <= outline.right(); ++x) {
        visit({x, outline.top()});
        visit({x, outline.bottom()});
    }
    // Starts one past the top and stops before the bottom, so the corners visited by the first
    // loop are not visited twice.
    for (int y = outline.top() + 1; y < outline.bottom(); ++y) {
        visit({outline.left(), y});
        visit({outline.right(), y});
    }
}

QRect grown(const QRect& area, int by) { return area.adjusted(-by, -by, by, by); }

double luminance(QRgb color) {
    const auto linear = [](int channel) {
        const double value = channel / 255.0;
        // Converts an sRGB channel to linear light: the linear segment below the threshold, the
        // power curve above it.
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(color)) + 0.7152 * linear(qGreen(color)) + 0.0722 * linear(qBlue(color));
}

}  // namespace

RingPixels ringAround(const QImage& image, const QRect& area) {
    RingPixels pixels;
    // With a band of 2 and a gap of 1, for example, span is 3: ring 1 goes to the gap, rings 2 and
    // 3 go to the band.
    for (int ring = 1; ring <= span; ++ring)
        alongOutline(grown(area, ring),
                     [&](QPoint at) { (ring > span - band ? pixels.band : pixels.gap).push_back(image.pixel(at)); });
    return pixels;
}

double contrast(QRgb one, QRgb other) {
    const double first = luminance(one);
    const double second = luminance(other);
    // The 0.05 offset keeps black on black at 1 instead of dividing by zero; white on black gives
    // 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

void expectRing(const QImage& image, const QRect& area) {
    const RingPixels ring = ringAround(image, area);
    const QRgb title = BrandStyles::titleColor.rgb();
    const QRgb page = BrandStyles::pageBackgroundColor.rgb();
    EXPECT_EQ(std::count(ring.band.begin(), ring.band.end(), title), std::ptrdiff_t(ring.band.size()));
    EXPECT_EQ(std::count(ring.gap.begin(), ring.gap.end(), page), std::ptrdiff_t(ring.gap.size()));
    // Outside: the page; inside: the control's edge, whatever its face.
    std::vector<QRgb> outside;
    // One pixel past the band, where only the page should lie.
    alongOutline(grown(area, span + 1), [&](QPoint at) { outside.push_back(image.pixel(at)); });
    for (QRgb beyond : outside)
        EXPECT_GE(contrast(title, beyond), 3.0) << std::hex << beyond;
    alongOutline(area, [&](QPoint at) {
        const QRgb edge = image.pixel(at);
        // The edge passes if it stands out from either the band colour or the gap colour.
        EXPECT_GE(std::max(contrast(title, edge), contrast(page, edge)), 3.0) << std::hex << edge;
    });
}

void expectNoRing(const QImage& image, const QRect& area) {
    const RingPixels ring = ringAround(image, area);
    // Only the band's title-coloured pixels count; the gap is not checked.
    EXPECT_EQ(std::count(ring.band.begin(), ring.band.end(), BrandStyles::titleColor.rgb()), 0);
}

}  // namespace testing_support
