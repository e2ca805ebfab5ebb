/*
 * Checks keyboard use of every kind of pressable control drawn in the house style. Each
 * ControlCase builds one control wired to a press callback that counts presses, and the single
 * test places that control alone in a fresh WidgetHost window. Hover must draw no focus ring and
 * Tab must draw one. Return, keypad Enter and Space must each press once without changing the
 * picture, and a pointer press elsewhere must hide the ring while the focus stays.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>

#include "support/focus_ring.h"
#include "support/ink.h"
#include "support/widget_host.h"
#include "toolkit/dropdown_button.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_menu_item.h"
#include "updater/ui/widgets/brand_switch.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/brand_update_item.h"
#include "updater/ui/widgets/sport_tile.h"
#include "updater/ui/widgets/tap_box.h"

using namespace quenmar;
using testing_support::areaIn;
using testing_support::expectNoRing;
using testing_support::expectRing;
using testing_support::WidgetHost;

namespace {

// One entry of the controls table; make is called once per case with the assets the test owns.
struct ControlCase {
    const char* name;
    // Makes the control with press as its action.
    std::function<QWidget*(const AssetManager&, std::function<void()> press)> make;
    // A drop-down list opens on Space rather than pressing anything.
    bool pressedByKeys = true;
};

// Builds either a plain firmware row or the EJECT row. The eject variant replaces the status,
// colours and font in params before construction, so both variants share the same tap wiring.
QWidget* updateRow(const AssetManager& assets, std::function<void()> press, bool eject) {
    BrandUpdateItem::Params params{
        .title = eject ? QStringLiteral("EJECT") : QStringLiteral("Firmware"),
        .status = {QStringLiteral("version 8.05 available"), assets.iconDownload, std::nullopt},
        .onTap = std::move(press)};
    if (eject) {
        params.status = {QStringLiteral("you can safely remove your device"), assets.iconEject, std::nullopt};
        params.titleColor = BrandStyles::brandColor;
        params.color = BrandStyles::buttonBackgroundColor;
        params.fontSize = BrandStyles::buttonSize;
        params.fontWeight = BrandStyles::w600;
    }
    return new BrandUpdateItem(params);
}

// Adding a kind of control here puts it through the whole keyboard test below.
const ControlCase controls[] = {
    {"button",
     [](const AssetManager&, std::function<void()> press) {
         return new BrandButton({.text = QStringLiteral("UPDATE"), .onPressed = std::move(press)});
     }},
    {"filledButton",
     [](const AssetManager&, std::function<void()> press) {
         return new BrandButton({.text = QStringLiteral("Continue Updating"),
                                 .onPressed = std::move(press),
                                 .height = 25,
                                 .invert = true,
                                 .width = 125});
     }},
    {"switch",
     [](const AssetManager&, std::function<void()> press) {
         auto* toggle = new BrandSwitch();
         // The switch passes its new value, which is dropped; each toggle counts as one press.
         toggle->configure(true, [press](bool) { press(); });
         return toggle;
     }},
    {"row", [](const AssetManager& assets, std::function<void()> press) { return updateRow(assets, press, false); }},
    {"ejectRow",
     [](const AssetManager& assets, std::function<void()> press) { return updateRow(assets, press, true); }},
    {"menuItem",
     [](const AssetManager& assets, std::function<void()> press) {
         return new BrandMenuItem({.title = QStringLiteral("Settings"), .icon = assets.iconSettings, .onTap = press});
     }},
    {"sportTile",
     [](const AssetManager& assets, std::function<void()> press) {
         auto* tile = new SportTile();
         tile->configure({.name = QStringLiteral("Gliding"), .icon = assets.iconSettings, .onTap = press});
         return tile;
     }},
    {"link",
     [](const AssetManager&, std::function<void()> press) {
         // A text link: the TapBox gives a plain text a tap action and makes it reachable by Tab,
         // with no margins.
         return new TapBox(new BrandText(QStringLiteral("Learn more"), {std::nullopt, BrandStyles::linkColor, {}}),
                           QMargins(), press);
     }},
    {"dropdown",
     [](const AssetManager&, std::function<void()>) {
         // Ignores press, since Space opens the list instead; pressedByKeys set to false skips the
         // key checks for it.
         auto* list = new toolkit::DropdownButton();
         list->configure({.hint = QStringLiteral("Select"),
                          .entries = {{QStringLiteral("Tavri"), QStringLiteral("tavri")}},
                          .font = BrandStyles::font(BrandStyles::bodySize, BrandStyles::w400)});
         return list;
     },
     false},
};

// Every kind of control: the keyboard's Tab brings the ring of the house style
// around it, which the pointer's hover never draws and a press of the pointer takes
// away; Return, keypad Enter and Space each press it once.
TEST(Keyboard, FocusRingAndKeysOnEveryKindOfControl) {
    // One AssetManager serves every case, since each make reads its icons from it.
    const AssetManager assets;
    for (const ControlCase& each : controls) {
        SCOPED_TRACE(each.name);
        // A fresh host for each case, so focus and the ring start from nothing every time.
        WidgetHost host(QSize(360, 180));
        int presses = 0;
        QWidget* control = host.add(each.make(assets, [&presses] { ++presses; }));
        // The pointer leaves the control first, so the first image shows neither hover nor ring.
        host.movePointerAway();
        // The control's rectangle in window coordinates, which is where the ring is looked for.
        const QRect area = areaIn(control, &host.window());
        expectNoRing(host.image(), area);

        // Hover alone must not draw the ring.
        QTest::mouseMove(control, control->rect().center());
        host.settle();
        expectNoRing(host.image(), area);
        host.movePointerAway();

        QTest::keyClick(&host.window(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), control);
        // Kept for comparison after the keys: pressing by key must leave the ring and the whole
        // picture as they were.
        const QImage focused = host.image();
        expectRing(focused, area);
        host.saveScreenshot(QString::fromLatin1(each.name));

        if (each.pressedByKeys) {
            QTest::keyClick(control, Qt::Key_Return);
            QTest::keyClick(control, Qt::Key_Enter, Qt::KeypadModifier);
            QTest::keyClick(control, Qt::Key_Space);
            // Three keys give three presses: none may be swallowed or counted twice.
            EXPECT_EQ(presses, 3);
            EXPECT_EQ(host.image(), focused);
        }

        // The pointer's press on the page hides the ring; the focus stays.
        QTest::mouseClick(&host.window(), Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(QApplication::focusWidget(), control);
        expectNoRing(host.image(), area);
    }
}

}  // namespace
