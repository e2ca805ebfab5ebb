#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QSize>
#include <functional>
#include <memory>

class QBuffer;
class QMovie;
class QObject;
class QPainter;
class QPixmap;
class QRectF;
class QSvgRenderer;

namespace toolkit {

// An immutable picture drawn at its intrinsic size: a vector drawing, a still
// raster or a looping animation. One object serves every place that shows it (one
// renderer, one movie). Rasters hold twice their logical resolution, so a
// 128-pixel-high file is 64 logical pixels high and stays sharp on a 2x screen.
class Picture {
public:
    // Null when the bytes are not a picture of that kind.
    static std::shared_ptr<const Picture> fromSvg(const QByteArray& bytes);
    static std::shared_ptr<const Picture> fromRaster(const QByteArray& bytes);
    static std::shared_ptr<const Picture> fromAnimation(const QByteArray& bytes);

    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture();

    // Logical pixels.
    QSize size() const { return size_; }
    bool isAnimated() const { return movie_ != nullptr; }

    void paint(QPainter& painter, const QRectF& target) const;

    // An animation runs while at least one view shows it; the views call these as
    // they appear and disappear, and repaint on each frame.
    void attach() const;
    void detach() const;
    QMetaObject::Connection onFrame(QObject* receiver, std::function<void()> repaint) const;

private:
    Picture() = default;

    QSize size_;
    std::unique_ptr<QSvgRenderer> svg_;
    std::unique_ptr<QPixmap> raster_;
    std::unique_ptr<QBuffer> movieBytes_;
    std::unique_ptr<QMovie> movie_;
    mutable int viewers_ = 0;
};

}  // namespace toolkit
