#pragma once

#include <QWidget>
#include <memory>

#include "toolkit/picture.h"

namespace toolkit {

// Shows one picture at its intrinsic size; an animation runs while the view is
// shown. Without a picture the view is empty and takes no room.
class PictureView : public QWidget {
public:
    explicit PictureView(std::shared_ptr<const Picture> picture = nullptr, QWidget* parent = nullptr);
    ~PictureView() override;

    const std::shared_ptr<const Picture>& picture() const { return picture_; }
    void setPicture(std::shared_ptr<const Picture> picture);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void attach();
    void detach();

    std::shared_ptr<const Picture> picture_;
    QMetaObject::Connection frames_;
    bool attached_ = false;
};

}  // namespace toolkit
