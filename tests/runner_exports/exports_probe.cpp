// Preloaded into the runner: finds the runner's exports in the process as App does
// and calls them on the GUI thread, before the window exists and once it shows its
// first page; then closes the window. What each call gave goes to the file named by
// QUENMAR_EXPORTS_REPORT, one "name=value" line per call.
#include <dlfcn.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMainWindow>
#include <QTimer>

namespace {

template <typename Function>
Function exported(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

void note(const QByteArray& name, const QByteArray& value) {
    QFile report(QString::fromLocal8Bit(qgetenv("QUENMAR_EXPORTS_REPORT")));
    if (report.open(QIODevice::Append))
        report.write(name + '=' + value + '\n');
}

QByteArray number(int value) { return QByteArray::number(value); }

// The main window once App shows a page in it.
QMainWindow* windowWithPage() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(widget);
        auto* view = window ? window->findChild<QWidget*>(QStringLiteral("EngineView")) : nullptr;
        if (view && window->isVisible() && view->layout() && view->layout()->count() > 0)
            return window;
    }
    return nullptr;
}

void callOnWindow(QMainWindow* window) {
    note("answer_to_everything", number(exported<int (*)()>("answer_to_everything")()));
    note("arguments", exported<const char* (*)()>("arguments")());

    const QByteArray link = qgetenv("QUENMAR_EXPORTS_LINK");
    const int linked = exported<int (*)(const char*, const char*, const char*, const char*, const char*)>(
        "create_link")(link.constData(), "/usr/bin/true", "-startup", "/usr/bin", "Quenmar Updater");
    note("create_link", number(linked));
    note("create_link_made", QFileInfo::exists(QString::fromLocal8Bit(link)) ? "yes" : "no");

    note("minimized_before", window->isMinimized() ? "yes" : "no");
    note("minimize", number(exported<int (*)()>("minimize")()));
    note("minimized_after", window->isMinimized() ? "yes" : "no");
    // Closing the last window quits; the process's exit code tells the rest.
    window->close();
}

void probe() {
    auto minimize = exported<int (*)()>("minimize");
    note("minimize_before_window", minimize ? number(minimize()) : "missing");
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (QMainWindow* window = windowWithPage()) {
            poll->stop();
            callOnWindow(window);
        }
    });
    poll->start(20);
}

}  // namespace

// Runs inside QApplication's constructor, on the GUI thread, before the runner makes its window.
Q_COREAPP_STARTUP_FUNCTION(probe)
