/*
 * Tests the start-up path that launchApplication runs after service registration. Each test builds
 * a fresh simulated machine, registers services, installs a recording runner as the application,
 * attaches an empty view and catches the exit code through the exit hook, then awaits
 * launchApplication and inspects what it left behind. The lock file (a pid in JSON) and the
 * activate file are the state one instance leaves for another. The simulated task list reports
 * only pid 4242 as running, so on Windows only a lock naming 4242 counts as a live first instance.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "application.h"
#include "application/recording_application.h"
#include "main.h"
#include "support/known_folders.h"
#include "support/pump.h"
#include "support/services.h"
#include "support/simulated_servers.h"
#include "toolkit/engine.h"
#include "toolkit/simulated_platform.h"
#include "updater/path_store.h"
#include "updater/ui/updater_widget.h"
#include "utils/injector.h"
#include "utils/process_exit.h"

using quenmar::Application;
using quenmar::Injector;
using quenmar::PathStore;
using testing_support::await;
using testing_support::RecordingApplication;
using toolkit::OperatingSystem;

namespace {

// The one pid the simulated task list reports as running, and the pid recordFirstInstance writes
// into the lock.
constexpr qint64 firstInstancePid = 4242;

// Yields an empty array when the file cannot be opened, so a check against a missing lock fails
// instead of throwing.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The steps after registration, on a simulated platform whose task list shows the
// first instance as running, with the window's view and the process exit observed.
class Launch : public ::testing::Test {
protected:
    // The order matters: services are registered under a Linux platform first, then the target
    // platform replaces it, and only after that are the lock and activate paths resolved.
    void start(OperatingSystem os, const QString& arguments) {
        // Each start on a machine of its own.
        const QString root = dir.filePath(QString::number(++starts));
        registerServices(root);
        platform = std::make_shared<toolkit::SimulatedPlatform>(os);
        platform->supportPath = root;
        platform->windowsFacilities.knownFolders[testing_support::programDataFolderId] = root;
        // The filter arrives as the second argument; only "PID eq 4242" gets a task row, and any
        // other pid gets the no-match text, both with exit code 0.
        platform->windowsFacilities.programs[QStringLiteral("tasklist")] = [](const QStringList& arguments) {
            if (arguments.value(1) != QStringLiteral("PID eq %1").arg(firstInstancePid))
                return toolkit::ProgramResult{0, "INFO: No tasks are running which match the specified criteria.\r\n"};
            return toolkit::ProgramResult{0, "\"Quenmar Updater.exe\",\"4242\",\"Console\",\"1\",\"9,000 K\"\r\n"};
        };
        toolkit::Platform::setCurrent(platform);
        // Resolved after setCurrent(platform), so both paths lie under this start's root as the
        // target operating system lays them out.
        lockFile = PathStore::pidLock();
        activateFile = PathStore::activate();
        // The lock's folder is created so that recordFirstInstance can write the file before
        // launch runs.
        QDir().mkpath(QFileInfo(lockFile).absolutePath());

        view = std::make_unique<QWidget>();
        // Cleared so that a value left by an earlier loop pass cannot satisfy the check.
        shownWhenMinimised.reset();
        runner = std::make_shared<RecordingApplication>(arguments);
        // Records whether the updater widget already existed at the moment minimize was requested;
        // false proves that minimising came first.
        runner->onMinimize = [this] { shownWhenMinimised = shown(); };
        Injector::addSingleton(
            std::make_shared<Application>(runner, PathStore::forApplication(), 5.0, QStringLiteral("2021.3.7")));
        toolkit::Engine::instance().attachView(view.get());
        // Stores the code in place of ending the process, so the test can go on; exitCode stays
        // empty when launch never asks to exit.
        quenmar::setExitHook([this](int code) { exitCode = code; });
    }

    // The root widget's page looks up every service; they are registered here as
    // on this machine (the native library is this machine's), while the
    // application is the test's own.
    void registerServices(const QString& root) {
        // The previous view is dropped before its services are released, the same order the
        // destructor keeps.
        view.reset();
        testing_support::releaseServices();
        auto here = std::make_shared<toolkit::SimulatedPlatform>(OperatingSystem::Linux);
        here->supportPath = root;
        toolkit::Platform::setCurrent(here);
        // Registration finishes here, before start replaces this Linux platform with the target
        // one.
        await(quenmar::runDependencyInjection());
    }

    void recordFirstInstance() {
        QFile file(lockFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Names the same pid the task list reports, so a Windows launch sees a running first
        // instance.
        file.write("{\"pid\":4242}");
    }

    bool shown() const { return view->findChild<quenmar::UpdaterWidget*>() != nullptr; }

    // The view goes first, then the services, the exit hook and the platform, so nothing from this
    // test reaches the next one.
    ~Launch() override {
        view.reset();
        testing_support::releaseServices();
        quenmar::setExitHook(nullptr);
        toolkit::Platform::setCurrent(nullptr);
    }

    QTemporaryDir dir;
    testing_support::SimulatedServers servers;
    int starts = 0;
    std::shared_ptr<toolkit::SimulatedPlatform> platform;
    std::shared_ptr<RecordingApplication> runner;
    std::unique_ptr<QWidget> view;
    QString lockFile;
    QString activateFile;
    std::optional<int> exitCode;
    std::optional<bool> shownWhenMinimised;
};

// The lock names a running instance, so launch leaves the activate file for it, exits with 0
// before any widget appears, and leaves the first instance's lock as it was.
TEST_F(Launch, SecondWindowsInstanceAsksTheFirstAndEndsWithCodeZeroBeforeAnyPage) {
    start(OperatingSystem::Windows, {});
    recordFirstInstance();
    await(quenmar::launchApplication());
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(QFile::exists(activateFile));
    EXPECT_FALSE(shown());
    EXPECT_EQ(readFile(lockFile), "{\"pid\":4242}");
}

// With no lock, launch neither exits nor makes any window request; the lock is polled until it
// holds this process's pid.
TEST_F(Launch, FirstWindowsInstanceLocksAndShowsTheRootWidget) {
    start(OperatingSystem::Windows, {});
    await(quenmar::launchApplication());
    EXPECT_EQ(exitCode, std::nullopt);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(runner->calls.isEmpty());
    const QByteArray ownLock = QStringLiteral("{\"pid\":%1}").arg(QCoreApplication::applicationPid()).toLatin1();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return readFile(lockFile) == ownLock; }));
}

TEST_F(Launch, StartAtLogInMinimisesBeforeShowingTheRootWidget) {
    for (const OperatingSystem os : {OperatingSystem::Linux, OperatingSystem::MacOS, OperatingSystem::Windows}) {
        SCOPED_TRACE(static_cast<int>(os));
        // Off Windows a lock naming 4242 is present, yet launch still goes on, which shows that it
        // does not end there.
        start(os, QStringLiteral("-postinst -startup"));
        if (os != OperatingSystem::Windows)
            recordFirstInstance();  // off Windows nobody asks the task list
        await(quenmar::launchApplication());
        EXPECT_EQ(exitCode, std::nullopt);
        EXPECT_EQ(runner->calls, QStringList{"minimize"});
        EXPECT_EQ(shownWhenMinimised, false);
        EXPECT_TRUE(shown());
    }
}

}  // namespace
