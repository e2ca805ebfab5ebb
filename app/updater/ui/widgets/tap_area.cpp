#include "updater/ui/widgets/tap_area.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <mutex>

namespace quenmar {

namespace {

const QColor hoverShade = QColor::fromRgba(0x0A000000);
const QColor pressShade = QColor::fromRgba(0x1A000000);

class TapAreaAccessible : public QAccessibleWidget {
public:
    explicit TapAreaAccessible(TapArea* area) : QAccessibleWidget(area, QAccessible::Button) {}

    QAccessible::Role role() const override {
        return area()->isTappable() ? QAccessible::Button : QAccessible::Grouping;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = area()->isTappable();
        return state;
    }

    // Pressing comes first; taking the focus as every focusable widget does.
    QStringList actionNames() const override {
        return area()->isTappable() ? QStringList{pressAction()} + QAccessibleWidget::actionNames() : QStringList();
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && area()->isTappable())
            area()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    TapArea* area() const { return static_cast<TapArea*>(widget()); }
};

QAccessibleInterface* tapAreaAccessible(const QString&, QObject* object) {
    auto* area = qobject_cast<TapArea*>(object);
    return area ? new TapAreaAccessible(area) : nullptr;
}

}  // namespace

TapArea::TapArea(QWidget* parent) : PressableButton(parent) {
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(tapAreaAccessible); });
    setFocusPolicy(Qt::NoFocus);
    // A button would keep the whole width of its content (a long status, a news
    // text) as its least and one line of it as its height; a block shrinks and
    // wraps with the window like any other.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may reconfigure or delete the block.
        if (const auto action = onTap_)
            action();
    });
}

void TapArea::setOnTap(std::function<void()> onTap) {
    const bool was = isTappable();
    onTap_ = std::move(onTap);
    if (was == isTappable())
        return;
    setFocusPolicy(isTappable() ? Qt::TabFocus : Qt::NoFocus);
    if (isTappable())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    setHovered(isTappable() && underMouse());
}

void TapArea::enterEvent(QEnterEvent* event) {
    setHovered(isTappable());
    QAbstractButton::enterEvent(event);
}

void TapArea::leaveEvent(QEvent* event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

// A block without an action leaves the click to what lies under it.
void TapArea::mousePressEvent(QMouseEvent* event) {
    if (isTappable())
        QAbstractButton::mousePressEvent(event);
    else
        event->ignore();
}

void TapArea::paintEvent(QPaintEvent*) {}

void TapArea::paintInk(QPainter& painter) const {
    if (isTappable() && (isDown() || isHovered()))
        painter.fillRect(rect(), isDown() ? pressShade : hoverShade);
}

void TapArea::setHovered(bool hovered) {
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    hoverChanged();
}

}  // namespace quenmar
