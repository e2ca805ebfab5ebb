#pragma once

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "sim/volume_maker.h"
#include "support/pump.h"
#include "support/simulated_servers.h"
#include "toolkit/simulated_platform.h"

namespace quenmar {
class MainBody;
class MainPage;
class MainPageState;
}  // namespace quenmar

namespace testing_support {

// A volume of the model with the serial, everything else as the simulator makes it.
quenmar::sim::VolumeOptions volume(const char* model, int serial);

// The program as it starts on a simulated Linux machine: every service registered
// by the real start-up against the simulator, the native watcher on a volume folder
// of its own, real time (the watcher notices volumes in real time), and the main
// page in a window of its own.
class MainPageWindow {
public:
    explicit MainPageWindow(SimulatedServers& servers, QSize size = QSize(1000, 620));
    ~MainPageWindow();
    MainPageWindow(const MainPageWindow&) = delete;
    MainPageWindow& operator=(const MainPageWindow&) = delete;

    // Registers the services and shows the page; waits for the first
    // identification pass and the news.
    void start();

    quenmar::MainPageState& state() const;
    quenmar::MainBody& mainBody() const;
    QWidget& window() { return window_; }
    toolkit::SimulatedPlatform& platform() { return *platform_; }
    QString volumes() const { return volumes_.path(); }
    // From now on the machine runs as os, with the same folders; on Windows its
    // known folders lie in the test's folder. The runner's functions stay bound as
    // at start (Windows would look for them in the executable's file).
    void runAs(toolkit::OperatingSystem os);

    // A volume made by the simulator, plugged in whole; its root path. An ejected
    // one moves into the folder's ".ejected".
    QString plug(quenmar::sim::VolumeOptions options);
    // Runs the loop until condition holds.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Lets pending rebuilds, layouts and paints run.
    void settle();

    QImage image();
    // Saves the window under the test's name (and suffix) in the test output folder.
    QString saveScreenshot(const QString& suffix = QString());

private:
    // First: counts from before the start-up on.
    SpawnedTasks spawned_;
    SimulatedServers& servers_;
    QTemporaryDir staging_;
    QTemporaryDir volumes_;
    std::shared_ptr<toolkit::SimulatedPlatform> platform_;
    QWidget window_;
    quenmar::MainPage* page_ = nullptr;
    int plugged_ = 0;
};

}  // namespace testing_support
