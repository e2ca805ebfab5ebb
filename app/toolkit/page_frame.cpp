/*
 * Frames a page: paints a background, lays out one body in a margin-free column, and owns a drawer
 * Overlay whose content is a DrawerSheet placed along the left edge. Opening the drawer runs the
 * builder and adds what it returns to the sheet's column; the Overlay's onDismissed hook, set in
 * the constructor, takes that widget out and deletes it. A click on the scrim or Escape therefore
 * frees the content the same way closeDrawer does.
 */
#include "toolkit/page_frame.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVBoxLayout>

#include "toolkit/overlay.h"

namespace toolkit {

namespace {

// The drawer's sheet: the toolkit's surface colour, drawerWidth wide, with the
// shadow of its elevation falling on the page to its right.
class DrawerSheet : public QWidget {
public:
    // The white palette with autoFill paints the sheet's background. The shadow blurs over 32
    // pixels and falls 4 pixels to the right.
    DrawerSheet() {
        setAutoFillBackground(true);
        QPalette colors = palette();
        colors.setColor(QPalette::Window, Qt::white);
        setPalette(colors);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(2 * PageFrame::drawerElevation);
        shadow->setOffset(PageFrame::drawerElevation / 4, 0);
        shadow->setColor(QColor::fromRgba(0x55000000));
        setGraphicsEffect(shadow);
        // Fixed width, with a matching width in sizeHint, so the overlay's left-edge placement
        // gives it exactly drawerWidth unless the frame is narrower.
        setFixedWidth(PageFrame::drawerWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }

    QSize sizeHint() const override { return {PageFrame::drawerWidth, QWidget::sizeHint().height()}; }
};

}  // namespace

PageFrame::PageFrame(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Created hidden, as a child of the frame; the scrim covers the whole frame while it is open.
    drawer_ = new Overlay(this, new DrawerSheet(), Overlay::Placement::start, scrimColor);
    drawer_->setAccessibleName(QStringLiteral("Menu"));
    drawer_->onDismissed = [this] {
        // Null when the builder made nothing, or when the content was already deleted (the
        // QPointer cleared).
        if (!drawerContent_)
            return;
        drawer()->layout()->removeWidget(drawerContent_);
        drawerContent_->hide();
        // Later: the click that closed the drawer may still be running in it.
        drawerContent_->deleteLater();
        drawerContent_ = nullptr;
    };
}

void PageFrame::setBackground(const QColor& color) {
    background_ = color;
    update();
}

void PageFrame::setBody(QWidget* body) {
    // Deleting the old body also takes it out of the layout.
    delete body_;
    body_ = body;
    if (body_)
        layout()->addWidget(body_);
}

void PageFrame::setDrawerBuilder(std::function<QWidget*()> build) { buildDrawer_ = std::move(build); }

QWidget* PageFrame::drawer() const { return drawer_->content(); }

void PageFrame::openDrawer() {
    // Returns early so a second open does not build a second content into the sheet.
    if (drawer_->isOpen())
        return;
    // Without a builder, drawerContent_ stays null after an earlier dismissal, and the sheet opens
    // empty.
    if (buildDrawer_)
        drawerContent_ = buildDrawer_();
    if (drawerContent_)
        drawer()->layout()->addWidget(drawerContent_);
    // No focus target, so focus goes to the sheet's first control.
    drawer_->open();
}

void PageFrame::closeDrawer() { drawer_->dismiss(); }

bool PageFrame::isDrawerOpen() const { return drawer_->isOpen(); }

void PageFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

}  // namespace toolkit
