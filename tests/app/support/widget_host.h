#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace testing_support {

// A window with the page's white background that shows widgets under test on the
// offscreen screen, as a user would see them.
class WidgetHost {
public:
    explicit WidgetHost(QSize size = QSize(480, 120));

    QWidget& window() { return window_; }
    // Adds the widget to the window's column (the window owns it) and lays out.
    template <typename T>
    T* add(T* widget) {
        addWidget(widget);
        return widget;
    }
    void addWidget(QWidget* widget);
    // Lets queued layout, rebuild and paint requests run.
    void settle();
    // Puts the pointer in the window's margin, off every widget, so that nothing
    // is drawn hovered.
    void movePointerAway();

    // The window as drawn, at one pixel per logical pixel.
    QImage image();
    // The colour drawn at a point of widget, in its own coordinates.
    QColor colorAt(QWidget* widget, QPoint point);

    // Saves the window as <build>/test-output/<suite>/<test>[-suffix].png and
    // returns the path.
    QString saveScreenshot(const QString& suffix = QString());

private:
    QWidget window_;
};

// The first widget of class T inside root. For classes without a meta-object of
// their own, which findChild cannot tell from a plain QWidget.
template <typename T>
T* findWidget(const QWidget& root) {
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (auto* found = dynamic_cast<T*>(widget))
            return found;
    }
    return nullptr;
}

// The screenshot folder of the running test suite.
QString testOutputFolder();
// A window as drawn, at one pixel per logical pixel.
QImage grabWindow(QWidget& window);
// Saves a window as <build>/test-output/<suite>/<test>[-suffix].png and returns the path.
QString saveScreenshotOf(QWidget& window, const QString& suffix = QString());

}  // namespace testing_support
