/*
 * Maps Return and keypad Enter onto Space for the button's own key handling. Each construction
 * calls FocusRing::follow, which creates the application's ring only on the first call.
 */
#include "updater/ui/widgets/pressable_button.h"

#include <QKeyEvent>
#include <functional>

#include "updater/ui/widgets/focus_ring.h"

namespace quenmar {

namespace {

bool isEnter(const QKeyEvent& event) { return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter; }

// Return and Enter do what Space does: down on the press, a click on the release.
void asSpace(QKeyEvent* event, const std::function<void(QKeyEvent*)>& handle) {
    if (!isEnter(*event)) {
        handle(event);
        return;
    }
    // The keypad flag is dropped, since Space has no keypad key; the repeat flag carries over, so
    // a held Enter repeats as a held Space would.
    QKeyEvent space(event->type(), Qt::Key_Space, event->modifiers() & ~Qt::KeypadModifier, QStringLiteral(" "),
                    event->isAutoRepeat());
    handle(&space);
    // The original event reports what the base class did with Space, so an Enter it ignored passes
    // on to the parent.
    event->setAccepted(space.isAccepted());
}

}  // namespace

PressableButton::PressableButton(QWidget* parent) : QAbstractButton(parent) { FocusRing::follow(); }

void PressableButton::keyPressEvent(QKeyEvent* event) {
    asSpace(event, [this](QKeyEvent* key) { QAbstractButton::keyPressEvent(key); });
}

void PressableButton::keyReleaseEvent(QKeyEvent* event) {
    asSpace(event, [this](QKeyEvent* key) { QAbstractButton::keyReleaseEvent(key); });
}

}  // namespace quenmar
