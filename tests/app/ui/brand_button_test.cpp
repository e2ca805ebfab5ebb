/*
 * Checks BrandButton by rendering it in a WidgetHost and reading pixels back. Each case
 * reconfigures one button, then checks its size against the 62 by 16 defaults when none is given,
 * the face colour at an inner corner, the caption's ink, and for bordered buttons the frame on
 * both side edges. The caption's ink is found by scanning for the pixel that differs most from the
 * face. Two further tests check that only a button with onPressed counts clicks while it draws
 * exactly like one without, and that the caption is taken literally rather than as markup or a
 * mnemonic.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "support/widget_host.h"
#include "updater/ui/widgets/brand_button.h"

using quenmar::BrandButton;
using testing_support::WidgetHost;

namespace {

int colorDistance(QRgb a, QRgb b) {
    // Sum of the red, green and blue differences, ignoring alpha; 0xFF266A9D against 0xFFF0F5F8
    // gives 202 + 139 + 91 = 432.
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The caption's ink: the pixel inside the frame that differs most from the face.
QRgb inkOf(WidgetHost& host, QWidget* button, QRgb face) {
    const QImage image = host.image();
    // Inset by one pixel on every side, so the frame of a bordered button is not mistaken for
    // caption ink.
    const QRect box = QRect(button->mapTo(&host.window(), QPoint(0, 0)), button->size()).adjusted(1, 1, -1, -1);
    // Starts from the face itself, so a button that draws no caption returns the face colour.
    QRgb ink = face;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (colorDistance(image.pixel(x, y), face) > colorDistance(ink, face))
                ink = image.pixel(x, y);
    return ink;
}

// One configuration, together with the face colour and caption colour it should draw.
struct ButtonCase {
    const char* name;
    BrandButton::Params params;
    QRgb face;
    QRgb text;
};

// Colours as drawn: the face at a corner inside the frame, the caption's darkest
// or lightest ink, the frame on the edge.
TEST(BrandButton, DrawsItsColoursAndSizes) {
    const ButtonCase cases[] = {
        {"default", {.text = QStringLiteral("UPDATE")}, 0xFFF0F5F8, 0xFF266A9D},
        {"inverted", {.text = QStringLiteral("PAIR"), .invert = true}, 0xFF266A9D, 0xFFF0F5F8},
        {"bordered",
         {.text = QStringLiteral("Yes"), .border = true, .height = 25, .width = 125},
         0xFFF0F5F8,
         0xFF266A9D},
        {"custom",
         {.text = QStringLiteral("Back"), .backColor = Qt::white, .fontSize = 12, .height = 32, .width = 81},
         0xFFFFFFFF,
         0xFF266A9D},
    };
    WidgetHost host(QSize(200, 60));
    auto* button = host.add(new BrandButton());
    for (const ButtonCase& each : cases) {
        SCOPED_TRACE(each.name);
        button->configure(each.params);
        host.settle();
        // Width and height fall back to 62 and 16 when the params leave them unset.
        EXPECT_EQ(button->size(), QSize(each.params.width.value_or(62), each.params.height.value_or(16)));
        EXPECT_EQ(host.colorAt(button, QPoint(2, 2)).rgba(), each.face);
        // Antialiased text may never reach its exact colour, so any ink within a distance of 40 of
        // the expected colour is accepted.
        EXPECT_LT(colorDistance(inkOf(host, button, each.face), each.text), 40);
        if (each.params.border) {
            // Column 0 and the last column at y 10 are the left and right frame lines, drawn in
            // the caption colour.
            EXPECT_EQ(host.colorAt(button, QPoint(0, 10)).rgba(), each.text);
            EXPECT_EQ(host.colorAt(button, QPoint(button->width() - 1, 10)).rgba(), each.text);
        }
        host.saveScreenshot(QString::fromLatin1(each.name));
        // Falls back to the button text when no accessible name is set, so whichever is used must
        // equal the caption.
        EXPECT_EQ(button->accessibleName().isEmpty() ? button->text() : button->accessibleName(), each.params.text);
    }
}

TEST(BrandButton, RunsItsActionOncePerClickAndAnInertOneLooksTheSame) {
    WidgetHost host(QSize(200, 60));
    int presses = 0;
    auto* active = host.add(new BrandButton({.text = QStringLiteral("UPDATE"), .onPressed = [&] { ++presses; }}));
    auto* inert = host.add(new BrandButton({.text = QStringLiteral("UPDATE")}));
    QTest::mouseClick(active, Qt::LeftButton);
    // The inert button has no onPressed, so this click must leave presses at 1.
    QTest::mouseClick(inert, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    const QImage image = host.image();
    const QPoint activeAt = active->mapTo(&host.window(), QPoint(0, 0));
    const QPoint inertAt = inert->mapTo(&host.window(), QPoint(0, 0));
    // The same caption with and without an action must render pixel-identical, so an inert button
    // does not look disabled.
    EXPECT_EQ(image.copy(QRect(activeAt, active->size())), image.copy(QRect(inertAt, inert->size())));
    host.saveScreenshot();
}

TEST(BrandButton, CaptionIsPlainText) {
    WidgetHost host(QSize(200, 60));
    auto* button =
        host.add(new BrandButton({.text = QStringLiteral("R&D <b>x</b>"), .onPressed = [] {}, .width = 150}));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    // The accessible name is the caption unchanged: neither the '&' nor the tags are consumed.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("R&D <b>x</b>"));
    // An empty shortcut shows the '&' before D did not create a keyboard mnemonic.
    EXPECT_TRUE(button->shortcut().isEmpty());
    host.saveScreenshot();
}

}  // namespace
