#pragma once

#include <QObject>
#include <QPointer>

class QFocusFrame;
class QStyle;

namespace quenmar {

// Shows the keyboard's focus as desktops do: while the keyboard is in use (from a
// key press to the next press of the pointer or the window's next activation) a
// ring in the house style lies around the button or list that has the focus. One
// follows the focus for the whole application.
class FocusRing : public QObject {
public:
    // Starts following the focus; once started, it does nothing.
    static void follow();
    ~FocusRing() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing();
    void setKeyboard(bool keyboard);
    void surround(QWidget* focus);

    QStyle* style_;
    QPointer<QFocusFrame> frame_;
    bool keyboard_ = false;
};

}  // namespace quenmar
