/*
 * Checks the colour of drawn text: finds the darkest pixel in a widget's area, then compares it to
 * the wanted colour within 24 per channel.
 */
#include "support/ink.h"

#include <gtest/gtest.h>

namespace testing_support {

QRgb inkIn(const QImage& image, const QRect& area) {
    // Starts at white, so an empty area returns white; rows and columns run up to and including
    // bottom and right.
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < qGray(darkest))
                darkest = image.pixel(x, y);
    return darkest;
}

QRect areaIn(const QWidget* widget, const QWidget* window) {
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

void expectInk(QRgb drawn, QRgb wanted) {
    EXPECT_NEAR(qRed(drawn), qRed(wanted), 24);
    EXPECT_NEAR(qGreen(drawn), qGreen(wanted), 24);
    EXPECT_NEAR(qBlue(drawn), qBlue(wanted), 24);
}

}  // namespace testing_support
