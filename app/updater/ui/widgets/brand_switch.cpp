/*
 * Paints a toggle switch whose checked state follows the value last passed to configure. A click
 * never flips it because nextCheckState does nothing, so the clicked handler reports the opposite
 * of the shown state. A toggle made from code is undone at once and reported in the same way.
 * configuring_ marks the setChecked calls the switch makes itself, so the toggled handler ignores
 * them.
 */
#include "updater/ui/widgets/brand_switch.h"

#include <QPainter>

namespace quenmar {

namespace {
// The toolkit's switch in the theme's blue.
const QColor activeThumb = QColor::fromRgba(0xFF2196F3);
const QColor activeTrack = QColor::fromRgba(0x802196F3);
const QColor inactiveThumb = QColor::fromRgba(0xFFFAFAFA);
const QColor inactiveTrack = QColor::fromRgba(0x52000000);
const QColor thumbShadow = QColor::fromRgba(0x40000000);
constexpr QSize box(44, 24);
constexpr QSizeF track(34, 14);
constexpr double thumbRadius = 10;
}  // namespace

BrandSwitch::BrandSwitch(QWidget* parent) : PressableButton(parent) {
    setCheckable(true);
    setFixedSize(box);
    // Inert until it has an action.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (const auto changed = onChanged_)
            changed(!isChecked());
    });
    // A screen reader flips it through toggle(), which bypasses the click: the switch
    // goes back to the value it was given and reports the flip as a click does.
    connect(this, &QAbstractButton::toggled, this, [this](bool value) {
        if (configuring_)
            return;
        configuring_ = true;
        // Reverting emits toggled again, and configuring_ makes that second call return at once.
        setChecked(!value);
        configuring_ = false;
        if (const auto changed = onChanged_)
            changed(value);
    });
}

void BrandSwitch::configure(bool value, std::function<void(bool)> onChanged) {
    // Focus and cursor change only when the callback appears or disappears; replacing one action
    // with another leaves them as they are.
    const bool pressable = static_cast<bool>(onChanged) != static_cast<bool>(onChanged_);
    onChanged_ = std::move(onChanged);
    if (pressable) {
        setFocusPolicy(onChanged_ ? Qt::TabFocus : Qt::NoFocus);
        if (onChanged_)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    if (value != isChecked()) {
        configuring_ = true;
        setChecked(value);
        configuring_ = false;
        update();
    }
}

QSize BrandSwitch::sizeHint() const { return box; }

// The switch never flips itself.
void BrandSwitch::nextCheckState() {}

void BrandSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    const QRectF trackRect(centre - QPointF(track.width() / 2, track.height() / 2), track);
    painter.setBrush(isChecked() ? activeTrack : inactiveTrack);
    painter.drawRoundedRect(trackRect, track.height() / 2, track.height() / 2);

    // Example: 34 / 2 - 10 + 2 = 9, so the thumb's centre sits 9 to the right of the box centre
    // when checked and 9 to the left when not.
    const double travel = track.width() / 2 - thumbRadius + 2;
    const QPointF thumb = centre + QPointF(isChecked() ? travel : -travel, 0);
    painter.setBrush(thumbShadow);
    // The shadow's radius is half a pixel larger than the thumb's and it sits 1 lower, so it shows
    // as a rim below the thumb.
    painter.drawEllipse(thumb + QPointF(0, 1), thumbRadius - 0.5, thumbRadius - 0.5);
    painter.setBrush(isChecked() ? activeThumb : inactiveThumb);
    painter.drawEllipse(thumb, thumbRadius - 1, thumbRadius - 1);
}

}  // namespace quenmar
