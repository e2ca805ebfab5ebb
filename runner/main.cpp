#include <QApplication>
#include <QIcon>

#include "main.h"
#include "main_window.h"
#include "toolkit/quit_signals.h"
#include "utils/process_exit.h"
#include "wrap.h"

int main(int argc, char** argv) {
    int code = 0;
    {
        QApplication application(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Quenmar"));
        QApplication::setApplicationName(QStringLiteral("Quenmar Updater"));
        QApplication::setQuitOnLastWindowClosed(true);
        // Matches the installed desktop entry, so a desktop shows its icon for the window.
        QApplication::setDesktopFileName(QStringLiteral("quenmar-updater"));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon_updater.svg")));
        runner::setArguments(argc, argv);
        // Asked to end by a signal, the process ends as the menu's quit ends it.
        const toolkit::QuitSignals quitSignals([] { quenmar::exitProcess(0); });

        MainWindow window;
        window.awake();
        window.show();
        quenmar::main();
        code = QApplication::exec();
    }
    // The window and then the application are gone, and with it what it owns (the mail's
    // thread, stopped). The services and the work still under way end with the process,
    // as the menu's quit ends them (its steps before the exit let go of the single-instance
    // lock): let go one by one, the pieces still running would touch those already gone.
    quenmar::exitProcess(code);
}
