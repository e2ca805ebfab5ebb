/*
 * Builds the window from its interface file. awake then puts an empty widget in as the engine's
 * view and registers the plug-ins.
 */
#include "main_window.h"

#include "toolkit/engine.h"
#include "ui_main_window.h"
#include "wrap.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()) {
    ui_->setupUi(this);
}

// Clears the window for the exports, so they stop acting on a window being destroyed.
MainWindow::~MainWindow() { runner::setMainWindow(nullptr); }

void MainWindow::awake() {
    auto* view = new QWidget();
    view->setObjectName(QStringLiteral("EngineView"));
    // The frame is taken before the central widget is replaced and set again after, so the window
    // keeps its size and place.
    const QRect frame = geometry();
    setCentralWidget(view);
    setGeometry(frame);

    auto& engine = toolkit::Engine::instance();
    engine.attachView(view);
    for (const char* plugin :
         {"ConnectivityPlugin", "PathProviderPlugin", "SharedPreferencesPlugin", "UrlLauncherPlugin"})
        engine.registerPlugin(QString::fromLatin1(plugin));

    runner::setMainWindow(this);
}
