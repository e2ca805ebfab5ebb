#include <QApplication>
#include <QIcon>

#include "main.h"
#include "main_window.h"
#include "wrap.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quenmar"));
    QApplication::setApplicationName(QStringLiteral("Quenmar Updater"));
    QApplication::setQuitOnLastWindowClosed(true);
    // Matches the installed desktop entry, so a desktop shows its icon for the window.
    QApplication::setDesktopFileName(QStringLiteral("quenmar-updater"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon_updater.svg")));
    runner::setArguments(argc, argv);

    MainWindow window;
    window.awake();
    window.show();
    quenmar::main();
    return QApplication::exec();
}
