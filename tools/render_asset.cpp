// Renders an SVG drawing to a PNG of a given height, optionally turned about its
// centre and over a background colour. scripts/render-assets uses it to make the
// raster assets from their sources in assets/src/.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: render_asset SOURCE.svg OUTPUT.png HEIGHT [DEGREES] [BACKGROUND]\n");
        return 2;
    }
    QSvgRenderer renderer(arguments[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_asset: %s is not a drawing\n", qPrintable(arguments[1]));
        return 1;
    }
    const int height = arguments[3].toInt();
    const QSizeF drawing = renderer.viewBoxF().size();
    const QSize size(qRound(drawing.width() * height / drawing.height()), height);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(arguments.size() > 5 ? QColor(arguments[5]) : QColor(Qt::transparent));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (arguments.size() > 4) {
        painter.translate(size.width() / 2.0, size.height() / 2.0);
        painter.rotate(arguments[4].toDouble());
        painter.translate(-size.width() / 2.0, -size.height() / 2.0);
    }
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    painter.end();
    return image.save(arguments[2]) ? 0 : 1;
}
