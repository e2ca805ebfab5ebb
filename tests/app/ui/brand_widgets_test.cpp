/*
 * Checks the brand row widgets by mounting them in a WidgetHost and driving them with QTest input.
 * BrandMenuItem changes its title colour under the pointer only when it has onTap.
 * BrandSettingsItem shows either a switch or an OPEN button and reports through onChanged a
 * flipped bool or nullopt, leaving the shown value to the page. BrandEntryItem keeps its text in
 * an external TextEditingController, survives repeated configure calls, sizes its field from line
 * limits and shows validator errors. BrandText shows markup literally, and BrandUpdateItem can be
 * a tappable row without a button that keeps a status line even when its text is empty.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPlainTextEdit>
#include <QTest>

#include "support/widget_host.h"
#include "toolkit/picture_view.h"
#include "toolkit/text_editing_controller.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_entry_item.h"
#include "updater/ui/widgets/brand_menu_item.h"
#include "updater/ui/widgets/brand_settings_item.h"
#include "updater/ui/widgets/brand_switch.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/brand_update_item.h"

using namespace quenmar;
using testing_support::WidgetHost;

namespace {

// Reads the title's WindowText palette colour, the colour the checks below expect to change with
// hover.
QRgb titleColorOf(BrandMenuItem* item) { return item->titleText()->palette().color(QPalette::WindowText).rgba(); }

// Only an entry with an action lights up under the pointer, and it goes back when
// the pointer leaves.
TEST(BrandMenuItem, OnlyATappableEntryTurnsBrandColouredUnderThePointer) {
    const AssetManager assets;
    WidgetHost host(QSize(240, 120));
    int taps = 0;
    auto* tappable = host.add(new BrandMenuItem(
        {.title = QStringLiteral("Settings"), .icon = assets.iconSettings, .onTap = [&] { ++taps; }}));
    auto* plain = host.add(new BrandMenuItem({.title = QStringLiteral("Tavri B (123)"), .fontSize = 12}));
    auto* away = host.add(new QWidget());
    away->setFixedHeight(30);
    host.settle();

    // Puts the pointer 30 pixels in, at mid-height of the tappable row.
    QTest::mouseMove(tappable, QPoint(30, tappable->height() / 2));
    host.settle();
    EXPECT_TRUE(tappable->isHovered());
    // Under the pointer, the tappable title takes the colour 0xFF266A9D.
    EXPECT_EQ(titleColorOf(tappable), 0xFF266A9Du);
    host.saveScreenshot(QStringLiteral("hovered"));
    // Moving onto the plain item is what leaves the tappable one, so its title returns to
    // 0xFF152436 while the plain title never changes.
    QTest::mouseMove(plain, QPoint(30, plain->height() / 2));
    host.settle();
    EXPECT_FALSE(tappable->isHovered());
    EXPECT_EQ(titleColorOf(tappable), 0xFF152436u);
    EXPECT_FALSE(plain->isHovered());
    EXPECT_EQ(titleColorOf(plain), 0xFF152436u);
    host.saveScreenshot(QStringLiteral("plain"));

    QTest::mouseClick(tappable, Qt::LeftButton, {}, QPoint(30, tappable->height() / 2));
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(30, plain->height() / 2));
    // Only the item with onTap counts its click.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(tappable->accessibleName(), QStringLiteral("Settings"));
    // An item with an action is exposed as a button, and one without as a grouping.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tappable)->role(), QAccessible::Button);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(plain)->role(), QAccessible::Grouping);
    // The icon box keeps its width without an icon, so titles line up.
    EXPECT_EQ(tappable->titleText()->mapTo(&host.window(), QPoint()).x(),
              plain->titleText()->mapTo(&host.window(), QPoint()).x());
}

TEST(BrandSettingsItem, SwitchShowsTheGivenValueAndOnlyReportsFlips) {
    WidgetHost host(QSize(420, 140));
    std::vector<std::optional<bool>> changes;
    // Both items share one recorder, so changes holds their reports in click order.
    const auto record = [&](std::optional<bool> value) { changes.push_back(value); };
    auto* toggle = host.add(new BrandSettingsItem({.title = QStringLiteral("Automatically update"),
                                                   .subtitle = QStringLiteral("Update Updater automatically"),
                                                   .value = true,
                                                   .recommended = true,
                                                   .onChanged = record}));
    auto* open = host.add(new BrandSettingsItem({.title = QStringLiteral("View Logs"),
                                                 .subtitle = QStringLiteral("See what information you're sending"),
                                                 .onChanged = record}));
    host.saveScreenshot();
    // An item given a value shows the switch, and one without a value shows the OPEN button
    // instead.
    EXPECT_TRUE(toggle->toggle()->isVisible());
    EXPECT_FALSE(toggle->openButton()->isVisible());
    EXPECT_FALSE(open->toggle()->isVisible());
    EXPECT_EQ(open->openButton()->params().text, QStringLiteral("OPEN"));

    QTest::mouseClick(toggle->toggle(), Qt::LeftButton);
    EXPECT_TRUE(toggle->toggle()->value());  // shown until the page gives the new value
    QTest::mouseClick(open->openButton(), Qt::LeftButton);
    ASSERT_EQ(changes.size(), 2u);
    // The switch reports the flipped value false, while the OPEN button reports nullopt.
    EXPECT_EQ(changes[0], std::optional<bool>(false));
    EXPECT_EQ(changes[1], std::nullopt);

    // Reconfiguring with value false is how the page applies the new value to the switch.
    toggle->configure({.title = QStringLiteral("Automatically update"),
                       .subtitle = QStringLiteral("Update"),
                       .value = false,
                       .onChanged = record});
    EXPECT_FALSE(toggle->toggle()->value());
    // The switch takes the item's title as its accessible name.
    EXPECT_EQ(toggle->toggle()->accessibleName(), QStringLiteral("Automatically update"));
    host.saveScreenshot(QStringLiteral("off"));
}

class BrandEntryItemTest : public ::testing::Test {
protected:
    // Builds fresh params on each call, all pointing at the fixture's one controller, so text
    // lives in the controller and outlasts a rebuild.
    BrandEntryItem::Params params(std::optional<int> minLines = {}, std::optional<int> maxLines = {}) {
        return {.title = QStringLiteral("E-Mail"),
                .label = QStringLiteral("your email"),
                .controller = &controller,
                .minLines = minLines,
                .maxLines = maxLines,
                .validator = [](const QString& text) -> std::optional<QString> {
                    // Any text containing '@' passes, and any other text returns the error
                    // message.
                    if (text.contains(QLatin1Char('@')))
                        return std::nullopt;
                    return QStringLiteral("Please enter a valid email");
                }};
    }
    toolkit::TextEditingController controller;
    WidgetHost host{QSize(420, 260)};
};

TEST_F(BrandEntryItemTest, RebuildKeepsTextCursorAndFocus) {
    auto* entry = host.add(new BrandEntryItem(params()));
    QPlainTextEdit* editor = entry->field()->editor();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("pilot@example.org"));
    // Moves the cursor one place left of the end, so a kept position proves the rebuild did not
    // reset it to the end.
    QTest::keyClick(editor, Qt::Key_Left);
    const int cursor = editor->textCursor().position();
    // Three configure calls with equal params stand in for repeated rebuilds by a page.
    for (int rebuild = 0; rebuild < 3; ++rebuild)
        entry->configure(params());
    host.settle();
    EXPECT_EQ(controller.text(), QStringLiteral("pilot@example.org"));
    EXPECT_EQ(editor->textCursor().position(), cursor);
    EXPECT_TRUE(editor->hasFocus());
    // With text present the label floats above the field, and the focused outline takes the colour
    // checked next.
    EXPECT_TRUE(entry->field()->labelFloats());
    EXPECT_EQ(entry->field()->outlineColor().rgba(), 0xFF2196F3u);
    EXPECT_EQ(editor->accessibleName(), QStringLiteral("E-Mail"));
    host.saveScreenshot();
}

TEST_F(BrandEntryItemTest, LineLimitsSetTheFieldsHeight) {
    auto* growing = host.add(new BrandEntryItem(params()));
    // The field's height with one line is the base for the line-spacing arithmetic.
    const int oneLine = growing->field()->height();
    controller.setText(QStringLiteral("one\ntwo\nthree"));
    host.settle();
    const int lineSpacing = growing->field()->editor()->fontMetrics().lineSpacing();
    // Three lines grow the field by two line spacings over its one-line height, because no
    // maxLines caps it.
    EXPECT_EQ(growing->field()->height(), oneLine + 2 * lineSpacing);

    toolkit::TextEditingController description;
    auto* nine = host.add(new BrandEntryItem({.title = QStringLiteral("Describe your problem"),
                                              .label = QStringLiteral("in as many details as you can."),
                                              .controller = &description,
                                              .minLines = 9,
                                              .maxLines = 9}));
    host.settle();
    // minLines 9 sets the height to eight spacings above one line even while empty.
    EXPECT_EQ(nine->field()->height(), oneLine + 8 * lineSpacing);
    description.setText(QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl"));
    host.settle();
    // maxLines 9 keeps the height there although the text now has twelve lines.
    EXPECT_EQ(nine->field()->height(), oneLine + 8 * lineSpacing);
    EXPECT_TRUE(nine->field()->labelFloats());
    host.saveScreenshot();
}

TEST_F(BrandEntryItemTest, SingleLineFieldTakesNoLineBreak) {
    // maxLines 1 with no minimum makes a single-line field.
    auto* entry = host.add(new BrandEntryItem(params(std::nullopt, 1)));
    entry->field()->editor()->setFocus();
    QTest::keyClicks(entry->field()->editor(), QStringLiteral("ab"));
    QTest::keyClick(entry->field()->editor(), Qt::Key_Return);
    QTest::keyClicks(entry->field()->editor(), QStringLiteral("c"));
    // Return inserted nothing, so the typed characters read abc.
    EXPECT_EQ(controller.text(), QStringLiteral("abc"));
    host.saveScreenshot();
}

TEST_F(BrandEntryItemTest, ValidationShowsItsErrorUntilTheNextOne) {
    auto* entry = host.add(new BrandEntryItem(params()));
    controller.setText(QStringLiteral("not an address"));
    // validate returns false and shows the validator's message.
    EXPECT_FALSE(entry->validate());
    host.settle();
    EXPECT_EQ(entry->errorText(), QStringLiteral("Please enter a valid email"));
    EXPECT_EQ(entry->field()->outlineColor().rgba(), 0xFFD32F2Fu);
    host.saveScreenshot(QStringLiteral("error"));
    controller.setText(QStringLiteral("pilot@example.org"));
    // Changing the text does not clear the error; only the next validate does.
    EXPECT_TRUE(entry->errorText().has_value());
    EXPECT_TRUE(entry->validate());
    EXPECT_FALSE(entry->errorText().has_value());
}

// Server, volume and user text is shown as it is, never read as markup.
TEST(BrandText, ShowsMarkupAsPlainText) {
    WidgetHost host(QSize(420, 64));
    const QString text = QStringLiteral("<b>new</b> airports &amp; <a href='x'>more</a>");
    // The same markup string serves as title and status text, with a null icon and an empty third
    // field.
    auto* row = host.add(new BrandUpdateItem({.title = text, .status = {text, nullptr, std::nullopt}}));
    for (BrandText* label : {row->titleText(), row->statusText()}) {
        // Plain format keeps the tags and the entity from being interpreted, and the accessible
        // name is the raw string.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), text);
    }
    host.saveScreenshot();
}

// The EJECT row: the whole row is the click area; rows without onPressed have no button.
TEST(BrandUpdateItem, TappableRowWithoutButton) {
    const AssetManager assets;
    WidgetHost host(QSize(420, 64));
    int taps = 0;
    auto* eject =
        host.add(new BrandUpdateItem({.title = QStringLiteral("EJECT"),
                                      .status = {QStringLiteral("you can safely remove your device by clicking here."),
                                                 assets.iconEject, std::nullopt},
                                      .titleColor = BrandStyles::brandColor,
                                      .color = BrandStyles::buttonBackgroundColor,
                                      .fontSize = 10,
                                      .fontWeight = BrandStyles::w600,
                                      .onTap = [&] { ++taps; }}));
    // No onPressed is given, so the trailing button stays hidden.
    EXPECT_FALSE(eject->button()->isVisible());
    // The pointer is moved away, so no hover state affects the sampled pixel.
    host.movePointerAway();
    // The pixel two in from the bottom-right corner shows the row's background colour.
    EXPECT_EQ(host.colorAt(eject, QPoint(eject->width() - 2, eject->height() - 2)).rgba(), 0xFFF0F5F8u);
    host.saveScreenshot();
    // A click on the status text and one near the top-right corner both count, since the whole row
    // is the click area.
    QTest::mouseClick(eject->statusText(), Qt::LeftButton);
    QTest::mouseClick(eject, Qt::LeftButton, {}, QPoint(eject->width() - 4, 4));
    EXPECT_EQ(taps, 2);
    // A row with onTap is exposed as a button.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(eject)->role(), QAccessible::Button);
}

TEST(BrandUpdateItem, EmptyStatusKeepsALine) {
    const AssetManager assets;
    WidgetHost host(QSize(420, 64));
    auto* row = host.add(new BrandUpdateItem(
        {.title = QStringLiteral("Kivara Cloud"), .status = {std::nullopt, assets.iconProgress, std::nullopt}}));
    EXPECT_TRUE(row->statusText()->isVisible());
    // The status label stays visible and over 10 pixels tall with empty text, so the row keeps its
    // line.
    EXPECT_GT(row->statusText()->height(), 10);
    EXPECT_EQ(row->statusText()->text(), QString());
    host.saveScreenshot();
}

}  // namespace
