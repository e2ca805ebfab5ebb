#pragma once

#include <QMainWindow>
#include <memory>

namespace Ui {
class MainWindow;
}

// The main window from the interface file. Once built it hosts the view in which
// App shows its pages, registers the plug-ins and starts App.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Makes the engine view the window's content (keeping the window's frame),
    // registers the plug-ins and remembers the window for the exports.
    void awake();

private:
    std::unique_ptr<Ui::MainWindow> ui_;
};
