/*
 * Holds the state behind the runner's C exports: the main window, a callback and the joined
 * argument text. The window is a QPointer, so it reads null once destroyed. bring_to_front and
 * minimize run their work through invokeMethod on the window and return 1 when a window is set,
 * else 0.
 */
#include "wrap.h"

#include <QMetaObject>
#include <QPointer>
#include <string>

namespace {
QPointer<QMainWindow> mainWindow;
void (*mycallback)(void) = nullptr;
std::string argumentText;
}  // namespace

namespace runner {

void setMainWindow(QMainWindow* window) { mainWindow = window; }

void setArguments(int argc, char** argv) {
    argumentText.clear();
    // Arguments after the program name are joined by single spaces: "app -a b" gives "-a b", and
    // no arguments give an empty text.
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            argumentText += ' ';
        argumentText += argv[i];
    }
}

}  // namespace runner

extern "C" {

int answer_to_everything(void) { return 42; }

void answer_callback(void (*callback)(void)) { mycallback = callback; }

const char* arguments(void) { return argumentText.c_str(); }

// Start-up shortcuts exist only on Windows; there is nothing to create here.
int create_link(const char*, const char*, const char*, const char*, const char*) { return 0; }

int bring_to_front(void) {
    if (!mainWindow)
        return 0;
    QMetaObject::invokeMethod(mainWindow, [] {
        // Tested again because the window may be gone by the time the call runs.
        if (!mainWindow)
            return;
        // Clears only the minimized bit and adds active, so a maximized window stays maximized.
        mainWindow->setWindowState((mainWindow->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        mainWindow->show();
        mainWindow->raise();
        mainWindow->activateWindow();
    });
    return 1;
}

int minimize(void) {
    if (!mainWindow)
        return 0;
    QMetaObject::invokeMethod(mainWindow, [] {
        if (mainWindow)
            mainWindow->showMinimized();
    });
    return 1;
}
}
