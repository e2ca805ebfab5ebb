#include <QApplication>
#include <gtest/gtest.h>

// Widget tests need a QApplication; everything runs on its real event loop.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quenmar"));
    QApplication::setApplicationName(QStringLiteral("Quenmar Updater Tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
