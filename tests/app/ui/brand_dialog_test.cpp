/*
 * Checks BrandDialog, a modal layer opened over the host window through BrandDialog::open with an
 * icon, title, message and buttons whose actions are coroutines. The DialogTest fixture puts a
 * focused field and a counting button behind every dialog, so tests can prove the barrier stops
 * clicks, typing and focus from reaching them. Tests cover which route closes a dialog and whether
 * it runs an action: a button runs its action and then closes, while the barrier and Escape close
 * without one unless a button is marked safe, in which case they mean that button. A waiting
 * action keeps its dialog open until the Completer it awaits finishes. Others check Tab cycling
 * trapped inside the dialog and stacking above an open drawer Overlay.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "support/focus_ring.h"
#include "support/ink.h"
#include "support/pump.h"
#include "support/widget_host.h"
#include "toolkit/completer.h"
#include "toolkit/overlay.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_dialog.h"
#include "updater/ui/widgets/brand_button.h"

using quenmar::AssetManager;
using quenmar::BrandButton;
using quenmar::BrandDialog;
using testing_support::areaIn;
using testing_support::expectRing;
using testing_support::pumpUntil;
using testing_support::WidgetHost;

namespace {

// A page behind the dialogs: a field and a button the barrier must keep from the user.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        behindField = host.add(new QLineEdit());
        behindButton =
            host.add(new BrandButton({.text = QStringLiteral("BEHIND"), .onPressed = [this] { ++behindPresses; }}));
        // Focus starts on the field behind, so tests can check it comes back there after a dialog
        // closes.
        behindField->setFocus();
        host.settle();
    }

    QPointer<BrandDialog> openUpdateDialog(std::vector<QString>& ran) {
        // Builds an action that records its button's name when run; ran is captured by reference,
        // so the caller's vector must outlive the dialog's actions.
        const auto record = [&ran](QString name) -> std::function<QCoro::Task<>()> {
            return [&ran, name]() -> QCoro::Task<> {
                ran.push_back(name);
                co_return;
            };
        };
        // The buttons are No, Yes and Always in that order, and tests index buttons() by that
        // order, so index 1 is Yes.
        return BrandDialog::open(
            &host.window(),
            {.icon = assets.iconTriangle,
             .title = QStringLiteral("Update Application"),
             .message = QStringLiteral("A new version of Quenmar Updater is avaiable.\n"
                                       "Would you like to update?"),
             .buttons = {{.text = QStringLiteral("No"), .action = record("No")},
                         {.text = QStringLiteral("Yes"), .border = true, .action = record("Yes")},
                         {.text = QStringLiteral("Always"), .invert = true, .action = record("Always")}}});
    }

    bool closed(const QPointer<BrandDialog>& dialog) {
        // Succeeds once the QPointer turns null or the dialog reports it is not open, so both a
        // closed and an already deleted dialog count.
        return pumpUntil([&] { return !dialog || !dialog->isOpen(); });
    }

    AssetManager assets;
    WidgetHost host{QSize(640, 400)};
    QLineEdit* behindField = nullptr;
    BrandButton* behindButton = nullptr;
    int behindPresses = 0;
};

TEST_F(DialogTest, ButtonRunsItsActionThenCloses) {
    std::vector<QString> ran;
    QPointer<BrandDialog> dialog = openUpdateDialog(ran);
    host.settle();
    ASSERT_EQ(dialog->buttons().size(), 3u);
    for (BrandButton* button : dialog->buttons())
        EXPECT_EQ(button->size(), QSize(125, 25));
    // The point 4,4 lies outside the dialog box, so it reads the page through the barrier's tint.
    EXPECT_EQ(host.colorAt(&host.window(), QPoint(4, 4)).rgba(), qRgb(0x75, 0x75, 0x75));  // white under 54 % black
    host.saveScreenshot();
    QTest::mouseClick(dialog->buttons()[1], Qt::LeftButton);
    // The dialog reports closed first; deletion comes later, which is why the QPointer is awaited
    // separately below.
    EXPECT_TRUE(closed(dialog));
    EXPECT_EQ(ran, std::vector<QString>{QStringLiteral("Yes")});
    EXPECT_TRUE(pumpUntil([&] { return !dialog; }));
}

TEST_F(DialogTest, BarrierAndEscapeCloseWithoutAnAction) {
    std::vector<QString> ran;
    int dismissals = 0;
    QPointer<BrandDialog> first = openUpdateDialog(ran);
    // Set after opening and before the barrier click, so the count covers only this dismissal.
    first->onDismissed = [&] { ++dismissals; };
    host.settle();
    // The barrier lies over the page's button: the click closes the dialog only.
    QTest::mouseClick(QApplication::widgetAt(behindButton->mapToGlobal(QPoint(4, 4))), Qt::LeftButton, {},
                      first->parentWidget()->mapFromGlobal(behindButton->mapToGlobal(QPoint(4, 4))));
    EXPECT_TRUE(closed(first));
    EXPECT_EQ(behindPresses, 0);
    EXPECT_EQ(dismissals, 1);

    QPointer<BrandDialog> second = openUpdateDialog(ran);
    host.settle();
    host.saveScreenshot();
    // Escape goes to whichever widget holds focus, so focus must already be inside the dialog for
    // it to be heard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(closed(second));
    // No button in this dialog sets safe, so neither the barrier nor Escape ran any action.
    EXPECT_TRUE(ran.empty());
    // Focus goes back to where it was.
    EXPECT_EQ(QApplication::focusWidget(), behindField);
}

// An action that waits keeps the dialog open until it has finished; closing it
// meanwhile (the barrier) is not undone, and the action still completes.
TEST_F(DialogTest, WaitingActionClosesItsDialogWhenDone) {
    // The Eject action awaits this Completer, so the test decides when the action resumes.
    toolkit::Completer<bool> cancelled;
    bool finished = false;
    QPointer<BrandDialog> dialog = BrandDialog::open(
        &host.window(),
        {.icon = assets.iconTriangle,
         .title = QStringLiteral("Update in progress"),
         .message =
             QStringLiteral("You can safely eject your device, however the new data will not be copied to the device."),
         .messageWidth = host.window().width() / 2,
         .buttons = {{.text = QStringLiteral("Eject"),
                      .action = [&]() -> QCoro::Task<> {
                          // The action suspends here, and the dialog stays open until it resumes
                          // and returns.
                          co_await cancelled;
                          finished = true;
                      }},
                     {.text = QStringLiteral("Continue Updating"), .invert = true}}});
    host.settle();
    host.saveScreenshot();
    QTest::mouseClick(dialog->buttons()[0], Qt::LeftButton);
    host.settle();
    // The click alone has not closed the dialog while its action is still suspended.
    EXPECT_TRUE(dialog->isOpen());
    cancelled.complete(true);
    EXPECT_TRUE(closed(dialog));
    EXPECT_TRUE(finished);

    toolkit::Completer<bool> second;
    finished = false;
    dialog = BrandDialog::open(&host.window(),
                               {.title = QStringLiteral("Again"),
                                .buttons = {{.text = QStringLiteral("Eject"), .action = [&]() -> QCoro::Task<> {
                                                 co_await second;
                                                 finished = true;
                                             }}}});
    host.settle();
    QTest::mouseClick(dialog->buttons()[0], Qt::LeftButton);
    // Dismissing while the action waits closes the dialog at once; the later completion must not
    // reopen it, yet the action still runs to its end and the dialog is deleted.
    dialog->dismiss();
    second.complete(true);
    EXPECT_TRUE(pumpUntil([&] { return finished && !dialog; }));
}

// A question opens on the choice that loses nothing, wherever it stands, and Escape
// and a click on the barrier mean that choice; Return presses the focused button.
TEST_F(DialogTest, QuestionOpensOnItsSafeChoiceWhichEscapeAndTheBarrierMean) {
    struct Case {
        const char* name;
        std::size_t safe;
    };
    // safe is the index of the button marked safe, tried once as the first button and once as the
    // last.
    for (const Case& each : {Case{"safeFirst", 0}, Case{"safeLast", 1}}) {
        SCOPED_TRACE(each.name);
        std::vector<QString> ran;
        const auto open = [&] {
            std::vector<BrandDialog::Button> buttons;
            for (const char* text : {"Eject", "Continue Updating"}) {
                const QString name = QString::fromLatin1(text);
                // buttons.size() is the index this button will take, so only the button at index
                // safe is both inverted and marked safe.
                buttons.push_back({.text = name,
                                   .invert = buttons.size() == each.safe,
                                   .action = [&ran, name]() -> QCoro::Task<> {
                                       ran.push_back(name);
                                       co_return;
                                   },
                                   .safe = buttons.size() == each.safe});
            }
            QPointer<BrandDialog> dialog = BrandDialog::open(
                &host.window(),
                {.icon = assets.iconTriangle, .title = QStringLiteral("Update in progress"), .buttons = buttons});
            host.settle();
            // Opening puts focus on the safe button wherever it stands.
            EXPECT_EQ(QApplication::focusWidget(), dialog->buttons()[each.safe]);
            return dialog;
        };
        const QString safe = each.safe == 0 ? QStringLiteral("Eject") : QStringLiteral("Continue Updating");

        QPointer<BrandDialog> dialog = open();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(closed(dialog));
        dialog = open();
        // The click at window point 4,4 lands on the barrier, which takes it as the safe choice.
        QTest::mouseClick(QApplication::widgetAt(host.window().mapToGlobal(QPoint(4, 4))), Qt::LeftButton, {},
                          QPoint(4, 4));
        EXPECT_TRUE(closed(dialog));
        dialog = open();
        // Return after Tab presses the other choice, with the ring around it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // With two buttons, 1 - safe is the other index: 1 when safe is 0, and 0 when safe is 1.
        BrandButton* other = dialog->buttons()[1 - each.safe];
        ASSERT_EQ(QApplication::focusWidget(), other);
        // expectRing checks that the focus ring is drawn around the other button's area in the
        // rendered image.
        expectRing(host.image(), areaIn(other, &host.window()));
        host.saveScreenshot(QString::fromLatin1(each.name));
        const QString pressed = other->params().text;
        QTest::keyClick(other, Qt::Key_Return);
        EXPECT_TRUE(closed(dialog));
        // Escape and the barrier each ran the safe action, then Return ran the tabbed-to button,
        // giving safe, safe, pressed.
        EXPECT_EQ(ran, (std::vector<QString>{safe, safe, pressed}));
        EXPECT_TRUE(pumpUntil([&] { return !dialog; }));
    }
}

// Keyboard focus stays inside the top overlay: Tab cycles through the dialog's
// buttons, and focus sent behind the barrier comes back.
TEST_F(DialogTest, FocusNeverReachesWhatLiesBehindTheBarrier) {
    std::vector<QString> ran;
    QPointer<BrandDialog> dialog = openUpdateDialog(ran);
    host.settle();
    // Focus counts as inside when the dialog is an ancestor of the focused widget.
    const auto inside = [&] { return dialog->isAncestorOf(QApplication::focusWidget()); };
    EXPECT_TRUE(inside());
    // Seven presses alternate Tab and Backtab, starting with Tab, so focus moves in both
    // directions across the three buttons.
    for (int tab = 0; tab < 7; ++tab) {
        QTest::keyClick(QApplication::focusWidget(), tab % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        EXPECT_TRUE(inside());
    }
    // Focus forced onto the field behind is pulled back into the dialog straight away.
    behindField->setFocus();
    EXPECT_TRUE(inside());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    // The keystrokes land inside the dialog, so the field behind stays empty.
    EXPECT_TRUE(behindField->text().isEmpty());
    host.saveScreenshot();
}

// A dialog opened over an open drawer stacks above it and takes the focus; closing
// it hands the focus back to the drawer.
TEST_F(DialogTest, DialogStacksAboveAnOpenDrawer) {
    // The drawer's content has a fixed width of 304 and fills its own background, so it is drawn
    // solid over the page.
    auto* drawerContent = new QWidget();
    drawerContent->setFixedWidth(304);
    drawerContent->setAutoFillBackground(true);
    auto* drawerButton = new BrandButton({.text = QStringLiteral("Settings"), .onPressed = [] {}}, drawerContent);
    // The start placement and a tinted barrier make this Overlay a drawer along the leading edge.
    auto* drawer = new toolkit::Overlay(&host.window(), drawerContent, toolkit::Overlay::Placement::start,
                                        QColor::fromRgba(0x8A000000));
    drawer->open();
    host.settle();
    // The drawer spans the window's full height at its fixed width from the origin.
    EXPECT_EQ(drawerContent->geometry(), QRect(0, 0, 304, host.window().height()));
    // Opening the drawer moved focus to its only button.
    EXPECT_EQ(QApplication::focusWidget(), drawerButton);

    std::vector<QString> ran;
    QPointer<BrandDialog> dialog = openUpdateDialog(ran);
    host.settle();
    // The topmost overlay is the dialog's parent, so the dialog's layer stacks above the drawer.
    EXPECT_EQ(toolkit::Overlay::topmost(&host.window()), dialog->parentWidget());
    // Focus sent to the drawer below is pulled back into the dialog.
    drawerButton->setFocus();
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
    host.saveScreenshot();

    // Checked straight after dismiss: the drawer is topmost again, focus returns to its button,
    // and it stays open.
    dialog->dismiss();
    EXPECT_EQ(toolkit::Overlay::topmost(&host.window()), drawer);
    EXPECT_EQ(QApplication::focusWidget(), drawerButton);
    EXPECT_TRUE(drawer->isOpen());
}

}  // namespace
