#include <QApplication>

#include "main.h"
#include "main_window.h"
#include "wrap.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quenmar"));
    QApplication::setApplicationName(QStringLiteral("Quenmar Updater"));
    QApplication::setQuitOnLastWindowClosed(true);
    runner::setArguments(argc, argv);

    MainWindow window;
    window.awake();
    window.show();
    quenmar::main();
    return QApplication::exec();
}
