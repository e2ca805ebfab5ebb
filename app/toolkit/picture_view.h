#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "toolkit/picture.h"

namespace toolkit {

// Shows one picture at its intrinsic size, or scaled to a given height with its
// proportions kept; an animation runs while the view is shown. Without a picture
// the view is empty and takes no room.
class PictureView : public QWidget {
public:
    explicit PictureView(std::shared_ptr<const Picture> picture = nullptr, QWidget* parent = nullptr);
    ~PictureView() override;

    const std::shared_ptr<const Picture>& picture() const { return picture_; }
    void setPicture(std::shared_ptr<const Picture> picture);
    // Draws the picture this many logical pixels high; absent: its own height.
    void setHeight(std::optional<int> height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void attach();
    void detach();
    void fitSize();

    std::shared_ptr<const Picture> picture_;
    QMetaObject::Connection frames_;
    bool attached_ = false;
    std::optional<int> height_;
};

}  // namespace toolkit
