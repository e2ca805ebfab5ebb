#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace toolkit {

class Overlay;

// The frame of a window's page: a background, one body that fills it, and a drawer
// that comes in over the body from the left edge, raised above a scrim; a click on
// the scrim (or Escape) closes it. What the drawer shows exists only while it is
// open: each opening builds it afresh, so nothing of an earlier opening (such as an
// entry left hovered) carries over.
class PageFrame : public QWidget {
public:
    static constexpr int drawerWidth = 304;
    static constexpr int drawerElevation = 16;
    // Black at 54 %.
    static inline const QColor scrimColor = QColor::fromRgba(0x8A000000);

    explicit PageFrame(QWidget* parent = nullptr);

    void setBackground(const QColor& color);
    // The frame owns body; the one set before is deleted.
    void setBody(QWidget* body);
    QWidget* body() const { return body_; }
    // Makes what the drawer shows; run at each opening. The frame owns what it
    // makes and lets it go when the drawer closes.
    void setDrawerBuilder(std::function<QWidget*()> build);
    // What the open drawer shows; null while it is closed.
    QWidget* drawerContent() const { return drawerContent_; }
    // The drawer's sheet, drawerWidth wide and as high as the frame.
    QWidget* drawer() const;

    void openDrawer();
    // Closing a closed drawer does nothing.
    void closeDrawer();
    bool isDrawerOpen() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_ = Qt::white;
    QWidget* body_ = nullptr;
    std::function<QWidget*()> buildDrawer_;
    QPointer<QWidget> drawerContent_;
    Overlay* drawer_;
};

}  // namespace toolkit
