#pragma once

#include <QColor>
#include <QWidget>

namespace toolkit {

class Overlay;

// The frame of a window's page: a background, one body that fills it, and a drawer
// that comes in over the body from the left edge, raised above a scrim; a click on
// the scrim (or Escape) closes it.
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
    // What the drawer shows, owned by the frame; the one set before is deleted.
    void setDrawer(QWidget* content);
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
    QWidget* drawerContent_ = nullptr;
    Overlay* drawer_;
};

}  // namespace toolkit
