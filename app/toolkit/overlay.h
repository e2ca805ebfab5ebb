#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace toolkit {

// A layer over the window's content: a scrim over everything behind it and one
// content widget on top, centred (a dialog) or along the left edge (a drawer). A
// click on the scrim or Escape cancels it, which dismisses it unless onCancel says
// otherwise. Overlays of one host stack in the order they were opened, and keyboard
// focus never reaches what lies behind the top one.
class Overlay : public QWidget {
    Q_OBJECT

public:
    enum class Placement { centre, start };

    // The overlay owns content; it stays closed until open().
    Overlay(QWidget* host, QWidget* content, Placement placement, QColor scrim);
    ~Overlay() override;

    QWidget* content() const { return content_; }
    bool isOpen() const { return isVisible(); }

    // Shows it above every open overlay of the host and moves focus into it: to
    // focus when given, else to the first control of its content.
    void open(QWidget* focus = nullptr);
    // Hides it and hands focus back; onDismissed runs whether the owner or the
    // user (a click on the scrim, Escape) took it down.
    void dismiss();
    std::function<void()> onDismissed;
    // What a click on the scrim and Escape mean; absent, they dismiss.
    std::function<void()> onCancel;

    // The open overlay on top of host, or null.
    static Overlay* topmost(const QWidget* host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void cancel();
    void placeContent();
    void keepFocusInside(QWidget* now);
    void focusInside();

    QWidget* host_;
    QWidget* content_;
    Placement placement_;
    QColor scrim_;
    QPointer<QWidget> focusBefore_;
    QPointer<QWidget> firstFocus_;
};

}  // namespace toolkit
