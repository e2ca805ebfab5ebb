/*
 * Builds and opens the dialog card shared by all dialogs. open creates the dialog, wraps it in a
 * toolkit Overlay on the host and routes cancel to the safe button. It also has the overlay
 * deleted after dismissal. The constructor lays out the title row, the content and a right-aligned
 * button row. Each button spawns runThenClose, which awaits the action and then dismisses the
 * dialog through a guarded pointer. paintEvent draws the card's rounded background.
 */
#include "updater/ui/brand_dialog.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "toolkit/completer.h"
#include "toolkit/error_zone.h"
#include "toolkit/overlay.h"
#include "toolkit/picture_view.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_text.h"

namespace quenmar {

namespace {
// The toolkit's alert dialog: its insets, corner and raised shadow.
constexpr QMargins titleInsets(24, 24, 24, 0);
constexpr QMargins contentInsets(24, 20, 24, 24);
constexpr QMargins actionInsets(8, 8, 8, 8);
constexpr double cornerRadius = 4;
}  // namespace

QPointer<BrandDialog> BrandDialog::open(QWidget* host, Params params) {
    auto* dialog = new BrandDialog(std::move(params));
    auto* overlay = new toolkit::Overlay(host, dialog, toolkit::Overlay::Placement::centre, BrandStyles::barrierColor);
    dialog->overlay_ = overlay;
    BrandButton* safe = dialog->safe_;
    // onCancel is set only when a button is marked safe. It clicks that button, so Escape or the
    // barrier goes through the same action-then-close path.
    if (safe)
        overlay->onCancel = [safe] { safe->click(); };
    // Guarded pointers: onDismissed is called only if the dialog still exists when the overlay
    // reports its dismissal.
    overlay->onDismissed = [overlay = QPointer<toolkit::Overlay>(overlay), dialog = QPointer<BrandDialog>(dialog)] {
        if (dialog && dialog->onDismissed)
            dialog->onDismissed();
        // On a later turn, so that whatever closed it (a click, a key) has finished.
        toolkit::postToLoop([overlay] { delete overlay.data(); });
    };
    // safe may be null here when no button was marked safe.
    overlay->open(safe);
    // The returned QPointer turns null once the dialog is deleted, so callers can test it before
    // use.
    return dialog;
}

BrandDialog::BrandDialog(Params params) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    // Black at alpha 0x55 (85 of 255), blurred 24 px and shifted 8 px down.
    shadow->setColor(QColor::fromRgba(0x55000000));
    setGraphicsEffect(shadow);

    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(titleInsets);
    titleRow->setSpacing(BrandStyles::gap8);
    auto* icon = new toolkit::PictureView(params.icon);
    // A dialog without an icon starts its title at the edge.
    if (!params.icon)
        icon->hide();
    titleRow->addWidget(icon, 0, Qt::AlignVCenter);
    titleRow->addWidget(
        new BrandText(params.title, {BrandStyles::dialogTitleSize, BrandStyles::titleColor, BrandStyles::w400}), 1,
        Qt::AlignVCenter);

    QWidget* content = params.content;
    if (!content) {
        auto* message =
            new BrandText(params.message, {BrandStyles::bodySize, BrandStyles::titleColor, BrandStyles::w400});
        message->setWordWrap(true);
        // Without messageWidth the message is indented 32 and fixed at 32 + 400 = 432 wide; with
        // messageWidth 300 it is not indented and is 300 wide.
        const int indent = params.messageWidth ? 0 : messageIndent;
        message->setContentsMargins(indent, 0, 0, 0);
        message->setFixedWidth(indent + params.messageWidth.value_or(messageWidth));
        content = message;
    }
    auto* contentBox = new QVBoxLayout();
    contentBox->setContentsMargins(contentInsets);
    contentBox->addWidget(content);

    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(actionInsets);
    actions->setSpacing(BrandStyles::gap8);
    actions->addStretch(1);
    for (Button& button : params.buttons) {
        auto* face = new BrandButton({.text = button.text,
                                      .onPressed =
                                          [this, action = std::move(button.action)] {
                                              // The QPointer is made at click time, so
                                              // runThenClose can tell whether the dialog survived
                                              // the awaited action.
                                              toolkit::spawn(runThenClose(action, QPointer<BrandDialog>(this)));
                                          },
                                      .border = button.border,
                                      .height = buttonHeight,
                                      .invert = button.invert,
                                      .width = buttonWidth});
        buttons_.push_back(face);
        // When several buttons are marked safe, the last one wins.
        if (button.safe)
            safe_ = face;
        actions->addWidget(face);
    }

    // Installing the layout on this dialog reparents every widget added below to the dialog, so
    // they are deleted with it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(titleRow);
    column->addLayout(contentBox);
    column->addLayout(actions);
}

// Static and given a guarded pointer because the dialog may be gone when the action finishes, for
// example if the action itself closed it.
QCoro::Task<> BrandDialog::runThenClose(std::function<QCoro::Task<>()> action, QPointer<BrandDialog> dialog) {
    if (action)
        co_await action();
    if (dialog)
        dialog->dismiss();
}

// overlay_ is set by open right after construction, and only open can build a dialog because the
// constructor is private.
void BrandDialog::dismiss() { overlay_->dismiss(); }

bool BrandDialog::isOpen() const { return overlay_->isOpen(); }

void BrandDialog::paintEvent(QPaintEvent*) {
    // A plain QWidget paints no background, so the card draws its own antialiased rounded
    // rectangle without an outline.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BrandStyles::pageBackgroundColor);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

}  // namespace quenmar
