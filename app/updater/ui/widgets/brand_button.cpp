/*
 * The constructor wires clicks to the current onPressed and applies the look and the pressable
 * state once. configure compares the new parameters with the stored ones and redoes only the part
 * that changed: the look (caption, fixed size, repaint) or pressability (focus, cursor).
 * paintEvent draws from params_ alone, swapping face and text colours when inverted.
 */
#include "updater/ui/widgets/brand_button.h"

#include <QPainter>
#include <tuple>

namespace quenmar {

namespace {
// The press splash, drawn in the text colour over the face.
constexpr double splashOpacity = 0.2;
}  // namespace

BrandButton::BrandButton(QWidget* parent) : BrandButton(Params(), parent) {}

BrandButton::BrandButton(Params params, QWidget* parent) : PressableButton(parent), params_(std::move(params)) {
    // The click is connected once and calls whatever onPressed is stored at click time, so
    // configure can change the action without reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may reconfigure or delete the button.
        if (const auto action = params_.onPressed)
            action();
    });
    showLook();
    showPressable();
}

// onPressed is left out of the comparison because std::function cannot be compared; pressability
// is handled separately in configure.
bool BrandButton::looksAlike(const Params& one, const Params& other) {
    const auto look = [](const Params& params) {
        return std::tie(params.text, params.backColor, params.border, params.fontSize, params.foreColor, params.height,
                        params.invert, params.width);
    };
    return look(one) == look(other);
}

void BrandButton::configure(Params params) {
    // Both differences are taken before params_ is overwritten, since the old values are gone
    // after the move.
    const bool look = !looksAlike(params, params_);
    const bool pressable = static_cast<bool>(params.onPressed) != static_cast<bool>(params_.onPressed);
    params_ = std::move(params);
    if (look)
        showLook();
    if (pressable)
        showPressable();
}

void BrandButton::showLook() {
    // Doubled ampersands: no mnemonic, and the accessible name is the caption itself.
    QString caption = params_.text;
    setText(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The size is fixed to the configured size, 62 by 16 by default; SEND, configured as 52 by 20,
    // gets exactly that.
    setFixedSize(sizeHint());
    update();
}

void BrandButton::showPressable() {
    // Only a pressable button takes tab focus and shows the pointing-hand cursor.
    setFocusPolicy(params_.onPressed ? Qt::TabFocus : Qt::NoFocus);
    if (params_.onPressed)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

QSize BrandButton::sizeHint() const {
    return {params_.width.value_or(defaultWidth), params_.height.value_or(defaultHeight)};
}

void BrandButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), fillColor());
    const QColor ink = textColor();
    // While pressed, a splash in the text colour at a fifth of its alpha covers the face; with an
    // opaque ink the splash alpha is 0.2.
    if (params_.onPressed && isDown()) {
        QColor splash = ink;
        splash.setAlphaF(ink.alphaF() * splashOpacity);
        painter.fillRect(rect(), splash);
    }
    if (params_.border) {
        painter.setPen(QPen(ink, 1));
        // The rectangle is inset by half a pixel so the one-pixel border lies fully inside the
        // widget, on pixel centres.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(BrandStyles::font(params_.fontSize, BrandStyles::w600));
    painter.setPen(ink);
    // The raw caption is drawn, not the text with doubled ampersands.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, params_.text);
}

}  // namespace quenmar
