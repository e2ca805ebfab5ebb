/*
 * Hosts widgets under test in one shown white window whose column layout ends in a stretch. Every
 * step that reads or changes what is drawn first calls settle, which flushes posted events and
 * runs the loop three times before activating the layout. Screenshots go to test-output/<suite>,
 * one level above the binary's folder.
 */
#include "support/widget_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace testing_support {

WidgetHost::WidgetHost(QSize size) {
    window_.setAutoFillBackground(true);
    QPalette colors = window_.palette();
    colors.setColor(QPalette::Window, Qt::white);
    window_.setPalette(colors);
    auto* column = new QVBoxLayout(&window_);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    // The stretch stays last: addWidget inserts before it, so widgets keep the order they were
    // added in and sit at the top of the window.
    column->addStretch(1);
    window_.resize(size);
    window_.show();
}

void WidgetHost::addWidget(QWidget* widget) {
    auto* column = static_cast<QVBoxLayout*>(window_.layout());
    // count() - 1 is the stretch's index; with two widgets already added the count is 3, and the
    // new widget goes in at 2, just above the stretch.
    column->insertWidget(column->count() - 1, widget);
    settle();
}

void WidgetHost::settle() {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    window_.layout()->activate();
}

void WidgetHost::movePointerAway() {
    // Qt sends a widget its leave only once a move has reached a widget; the
    // pointer the window found under it when shown does not count.
    QTest::mouseMove(&window_, window_.rect().center());
    QTest::mouseMove(&window_, QPoint(1, 1));
    settle();
}

QImage WidgetHost::image() {
    settle();
    return grabWindow(window_);
}

QColor WidgetHost::colorAt(QWidget* widget, QPoint point) { return image().pixelColor(widget->mapTo(&window_, point)); }

QString testOutputFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // A suite name with a slash would otherwise make nested folders, so slashes become
    // underscores; with no running test the folder is named unnamed.
    const QString suite = test ? QString::fromUtf8(test->test_suite_name()).replace(QLatin1Char('/'), QLatin1Char('_'))
                               : QStringLiteral("unnamed");
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../test-output/") + suite);
    QDir().mkpath(folder);
    return QDir::cleanPath(folder);
}

QImage grabWindow(QWidget& window) {
    QImage image = window.grab().toImage();
    image.setDevicePixelRatio(1);
    return image;
}

QString saveScreenshotOf(QWidget& window, const QString& suffix) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = test ? QString::fromUtf8(test->name()) : QStringLiteral("screenshot");
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (!suffix.isEmpty())
        name += QLatin1Char('-') + suffix;
    const QString path = QDir(testOutputFolder()).filePath(name + QStringLiteral(".png"));
    grabWindow(window).save(path);
    return path;
}

QString WidgetHost::saveScreenshot(const QString& suffix) {
    settle();
    return saveScreenshotOf(window_, suffix);
}

}  // namespace testing_support
