#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "sim/simulator.h"
#include "sim/volume_maker.h"

namespace e2e {

// The bytes of the file at path; empty when it cannot be read.
QByteArray fileBytes(const QString& path);

// A program and what it printed, run to its end.
QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {});

// The real runner on an X display of its own (Xvfb), with a home folder of its own,
// the simulator in this process for every outside server, and volumes in a folder
// of the test's. A window manager and an assistive technology bus come on request.
class RunnerOnDisplay : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Minimising needs a window manager to carry it out; twm with the core "fixed"
    // font needs nothing else. Skips the test where twm is not installed.
    void startWindowManager();
    // A session bus with the assistive technology bus on it, as a desktop has, so
    // that controls can be found and pressed by name. Skips the test where they or
    // the Python bindings are not installed.
    void startAccessibility();

    // Starts the simulator (unless the test did) and the runner with arguments.
    void startRunner(const QStringList& arguments = {},
                     QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels);
    // Starts one more runner as the user would, beside the first, and waits for its end:
    // its exit code, or none when it did not end normally within the time limit.
    std::optional<int> runAgain(const QStringList& arguments);
    // Under a window manager: a first start at log-in (minimised), then a second one,
    // which hands its arguments over and ends with code 0 before it touches anything of
    // the first's; the first comes to the front and logs them once.
    void expectASecondStartRaisesTheFirst();
    // What the runner printed since it started or since the last call (the runner
    // started with merged channels).
    QString printed();
    // Asks the main window to close, as a window manager's close button does.
    void closeWindow();
    quenmar::sim::Simulator& simulator();
    // Stops the simulator and, once whileDown holds, starts it again on the same ports,
    // authority and state folder with the content it had, as a server restarts under a
    // running app; false when whileDown did not come to hold (it starts again all the same).
    bool restartSimulator(const std::function<bool()>& whileDown);
    // The two halves of a restart, for a network that stays away longer: every server
    // stops listening; then they listen again as they were.
    void stopSimulator();
    void startSimulatorAgain();

    // True once condition holds; false when the runner ends first or the time
    // limit (times the test time scale) passes. Between checks it waits on the runner's exit.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // True once the runner has ended, even before this call (the limit scaled as above).
    bool runnerEnded(std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Presses the control at path, as a screen reader does (see accessible.py);
    // false when it is not on screen within the time limit.
    bool press(const QString& path);
    // Presses the control at path twice, 0.3 s apart, as a hurried user does (see
    // accessible.py double); false when it is not on screen within the time limit.
    bool pressTwice(const QString& path);
    // Picks item in the drop-down list at path with the keyboard (see accessible.py);
    // false when that is not possible within the time limit.
    bool choose(const QString& path, const QString& item);
    // Replaces the text of the field at path, as a screen reader does; false when
    // no editable field is there within the time limit.
    bool type(const QString& path, const QString& text);
    // Presses Escape while the control at path shows, as a keyboard user leaves a
    // dialog; true once it no longer shows.
    bool dismiss(const QString& path);
    // Gives the control at path the focus and presses key ("Return", "KP_Enter") on
    // the keyboard; false when that is not possible within the time limit.
    bool pressKey(const QString& path, const QString& key);
    // Whether the control at path is on screen now.
    bool isShowing(const QString& path) const;
    // Opens the side menu; true once it shows. Its button toggles the menu, so it is
    // pressed again only while the menu does not show (a closing dialog may take a press).
    bool openMenu();

    // Starts counting the events that reach a screen reader listening to every
    // object (see accessible.py listen); needs startAccessibility.
    void startListening();
    // The events heard since listening began or since the last call, by type.
    std::map<QString, int> heard();

    // A volume made by the simulator, plugged in whole; its root path.
    QString plug(const quenmar::sim::VolumeOptions& options);

    bool hasWindow(const QString& title) const;
    // Whether the runner has a library whose file name starts with name in memory now.
    bool hasLoaded(const QString& name) const;
    // The X window id of the main window, empty before it exists.
    QString windowId() const;
    // The ICCCM state ("Normal", "Iconic") that the window manager gave the main window.
    QString windowState() const;
    // Saves the main window as the user sees it under the test output folder.
    QString saveScreenshot(const QString& suffix = {}) const;

    QString volumes() const;
    QString applicationData() const;
    QString runtimeFolder() const;
    QString logText() const;

    QTemporaryDir home_;
    // Where XDG_DATA_HOME points: a test may move it before the runner starts.
    QString dataHome_ = QDir(home_.path()).filePath(QStringLiteral("xdg_data_home"));
    QString display_;
    QString busAddress_;
    QProcess server_;
    QProcess windowManager_;
    QProcess bus_;
    QProcess accessibilityBus_;
    QProcess listener_;
    QProcess runner_;
    std::unique_ptr<quenmar::sim::Simulator> simulator_;
    // What a stopped simulator starts again with.
    std::optional<quenmar::sim::SimulatorOptions> stopped_;
    std::optional<quenmar::sim::CloudContent> stoppedCloud_;

private:
    // The display once the server accepts clients, or empty when it ended first.
    QString startServer(const QString& xvfb, const QString& display);
    quenmar::sim::SimulatorOptions simulatorOptions() const;
    QProcessEnvironment displayEnvironment() const;
    QProcessEnvironment runnerEnvironment();
    bool askAccessible(const QStringList& arguments) const;
    // The main window's line of the window tree, split into its fields (id first,
    // size and absolute position last); empty before the window exists.
    QStringList mainWindowLine() const;
    int plugged_ = 0;
};

}  // namespace e2e
