/*
 * Shows a shared Picture at a fixed size: its own logical size, or that size scaled to height_.
 * While shown it counts as one of the picture's viewers, so an animation runs and each frame
 * triggers a repaint.
 */
#include "toolkit/picture_view.h"

#include <QPainter>

namespace toolkit {

PictureView::PictureView(std::shared_ptr<const Picture> picture, QWidget* parent) : QWidget(parent) {
    // Takes no room until fitSize sets the real size.
    setFixedSize(0, 0);
    setPicture(std::move(picture));
}

// Releases this view's hold, so an animation no longer shown can pause.
PictureView::~PictureView() { detach(); }

void PictureView::setPicture(std::shared_ptr<const Picture> picture) {
    if (picture == picture_)
        return;
    // A visible view moves its viewer count and frame connection over to the new picture.
    const bool shown = attached_;
    detach();
    picture_ = std::move(picture);
    fitSize();
    if (shown)
        attach();
    update();
}

void PictureView::setHeight(std::optional<int> height) {
    if (height == height_)
        return;
    height_ = height;
    fitSize();
    update();
}

void PictureView::fitSize() {
    QSize size = picture_ ? picture_->size() : QSize(0, 0);
    // A 120×40 picture with height 20 becomes 60×20; the isEmpty check avoids dividing by a zero
    // height.
    if (height_ && !size.isEmpty())
        size = QSize(qRound(double(size.width()) * *height_ / size.height()), *height_);
    setFixedSize(size);
}

void PictureView::paintEvent(QPaintEvent*) {
    if (!picture_)
        return;
    QPainter painter(this);
    picture_->paint(painter, QRectF(rect()));
}

void PictureView::showEvent(QShowEvent*) { attach(); }

void PictureView::hideEvent(QHideEvent*) { detach(); }

void PictureView::attach() {
    if (attached_ || !picture_)
        return;
    attached_ = true;
    picture_->attach();
    frames_ = picture_->onFrame(this, [this] { update(); });
}

void PictureView::detach() {
    if (!attached_)
        return;
    attached_ = false;
    disconnect(frames_);
    picture_->detach();
}

}  // namespace toolkit
