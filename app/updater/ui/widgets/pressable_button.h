#pragma once

#include <QAbstractButton>

namespace quenmar {

// A button as on every desktop: Space, Return and keypad Enter press it, and the
// focus ring shows it while it has the keyboard's focus.
class PressableButton : public QAbstractButton {
public:
    explicit PressableButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

}  // namespace quenmar
