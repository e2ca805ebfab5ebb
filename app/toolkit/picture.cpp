/*
 * Builds an immutable Picture from bytes of one kind: an SVG renderer, a raster pixmap or a QMovie
 * over an in-memory buffer. Each factory sets one of these three members plus size_ in logical
 * pixels, or returns null. paint draws whichever member is set into the target. attach and detach
 * count viewers to run or pause a movie, and onFrame lets each view repaint as frames change.
 */
#include "toolkit/picture.h"

#include <QBuffer>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace toolkit {

namespace {
// A 200×100 file becomes 100×50 logical pixels.
constexpr int rasterScale = 2;
}

Picture::~Picture() = default;

std::shared_ptr<const Picture> Picture::fromSvg(const QByteArray& bytes) {
    auto renderer = std::make_unique<QSvgRenderer>(bytes);
    if (!renderer->isValid())
        return nullptr;
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<Picture> picture(new Picture());
    picture->size_ = renderer->defaultSize();
    picture->svg_ = std::move(renderer);
    return picture;
}

std::shared_ptr<const Picture> Picture::fromRaster(const QByteArray& bytes) {
    auto pixmap = std::make_unique<QPixmap>();
    if (!pixmap->loadFromData(bytes) || pixmap->isNull())
        return nullptr;
    pixmap->setDevicePixelRatio(rasterScale);
    std::shared_ptr<Picture> picture(new Picture());
    picture->size_ = pixmap->size() / rasterScale;
    picture->raster_ = std::move(pixmap);
    return picture;
}

std::shared_ptr<const Picture> Picture::fromAnimation(const QByteArray& bytes) {
    std::shared_ptr<Picture> picture(new Picture());
    // The buffer is kept in the picture because the movie reads from it. movie_ is declared after
    // movieBytes_, so the movie is destroyed first.
    picture->movieBytes_ = std::make_unique<QBuffer>();
    picture->movieBytes_->setData(bytes);
    picture->movie_ = std::make_unique<QMovie>(picture->movieBytes_.get());
    QMovie& movie = *picture->movie_;
    // Keeps the decoded frames, so later loops do not decode the bytes again.
    movie.setCacheMode(QMovie::CacheAll);
    // Decoding the first frame gives the size; a failure frees the half-built picture with the
    // returned null.
    if (!movie.isValid() || !movie.jumpToFrame(0))
        return nullptr;
    picture->size_ = movie.currentPixmap().size() / rasterScale;
    return picture;
}

void Picture::paint(QPainter& painter, const QRectF& target) const {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Only one of the three is ever set by the factories.
    if (svg_)
        svg_->render(&painter, target);
    else if (raster_)
        painter.drawPixmap(target, *raster_, QRectF(raster_->rect()));
    else if (movie_) {
        // While paused, this is the frame the movie stopped on.
        const QPixmap frame = movie_->currentPixmap();
        painter.drawPixmap(target, frame, QRectF(frame.rect()));
    }
    painter.restore();
}

void Picture::attach() const {
    // Only the first viewer starts the movie; one that was paused resumes where it stopped instead
    // of restarting from frame 0.
    if (movie_ && viewers_++ == 0) {
        if (movie_->state() == QMovie::Paused)
            movie_->setPaused(false);
        else
            movie_->start();
    }
}

void Picture::detach() const {
    // The viewers_ > 0 guard keeps an extra detach from driving the count below zero.
    if (movie_ && viewers_ > 0 && --viewers_ == 0)
        movie_->setPaused(true);
}

QMetaObject::Connection Picture::onFrame(QObject* receiver, std::function<void()> repaint) const {
    if (!movie_)
        return {};
    // Tied to receiver, so Qt drops the connection when the receiver is destroyed; non-animated
    // pictures return an empty connection.
    return QObject::connect(movie_.get(), &QMovie::frameChanged, receiver,
                            [repaint = std::move(repaint)] { repaint(); });
}

}  // namespace toolkit
