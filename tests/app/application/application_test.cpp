/*
 * Tests how Application decides whether it is the only running instance, hands a later start over
 * to the running one, derives its build number, reads its start flags and manages its startup
 * shortcut. SimulatedMachine installs a fake platform whose folders all lie in a temporary
 * directory, and on Windows it answers tasklist from a set of process ids. macOS tests check that
 * the program leaves all of this to the system. Linux tests use real flock locks and a real Unix
 * socket in a runtime folder, with each start a separate Application object. Windows tests drive
 * the JSON pid lock file, the tasklist answers and the activation file.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstring>
#include <set>

#include "application.h"
#include "application/recording_application.h"
#include "support/caught_errors.h"
#include "support/known_folders.h"
#include "support/local_files.h"
#include "support/log_capture.h"
#include "support/pump.h"
#include "toolkit/simulated_platform.h"
#include "updater/path_store.h"
#include "utils/process_exit.h"

using namespace std::chrono_literals;
using quenmar::Application;
using quenmar::PathStore;
using testing_support::await;
using testing_support::CaughtErrors;
using testing_support::ManualClock;
using testing_support::RecordingApplication;
using toolkit::OperatingSystem;

namespace {

// The text tasklist prints when no process matches; the German variant is used to show that the
// decision does not depend on the system language.
const QString englishNothingFound =
    QStringLiteral("INFO: No tasks are running which match the specified criteria.\r\n");
const QString germanNothingFound =
    QStringLiteral("INFORMATION: Es werden keine Aufgaben mit den angegebenen Kriterien ausgeführt.\r\n");

qint64 ownPid() { return QCoreApplication::applicationPid(); }

// Returns an empty array when the file cannot be opened, so a comparison with expected content
// fails instead of throwing.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing ASSERT_TRUE in this void helper ends only the helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A platform of the given kind whose folders all lie in a fresh temporary folder;
// on Windows it plays "tasklist" over a set of running process ids.
class SimulatedMachine {
public:
    // Every platform path points into dir, so nothing outside the temporary folder is touched.
    explicit SimulatedMachine(OperatingSystem os) : platform(std::make_shared<toolkit::SimulatedPlatform>(os)) {
        platform->supportPath = dir.filePath(QStringLiteral("support"));
        platform->tempPath = dir.filePath(QStringLiteral("temp"));
        platform->exePath = dir.filePath(QStringLiteral("bin/quenmar-updater.exe"));
        auto& windows = platform->windowsFacilities;
        windows.knownFolders[testing_support::programDataFolderId] = dir.filePath(QStringLiteral("ProgramData"));
        windows.knownFolders[testing_support::startupFolderId] = dir.filePath(QStringLiteral("Startup"));
        windows.programs[QStringLiteral("tasklist")] = [this](const QStringList& arguments) {
            return taskList(arguments);
        };
        // Must come before the mkpath below, because PathStore resolves its paths through the
        // current platform; the destructor clears it again.
        toolkit::Platform::setCurrent(platform);
        // The log file writer creates the application data folder at start.
        QDir().mkpath(QFileInfo(PathStore::pidLock()).absolutePath());
        QDir().mkpath(windows.knownFolders[testing_support::startupFolderId]);
        // The executable has to exist for the build-number test to set its modification time.
        writeFile(platform->exePath, "MZ");
    }
    ~SimulatedMachine() { toolkit::Platform::setCurrent(nullptr); }

    QTemporaryDir dir;
    std::shared_ptr<toolkit::SimulatedPlatform> platform;
    // Process ids that the fake tasklist reports as running.
    std::set<qint64> running;
    QString nothingFound = englishNothingFound;
    // Used for both the found and the not-found answer, so FailingTaskListRaises can make every
    // call fail.
    int taskListExitCode = 0;

private:
    // Expects exactly five arguments, with "/fi" first and "PID eq N" second, and parses N from
    // the third space-separated section: "PID eq 4242" gives 4242; anything else gets exit code 1
    // and an error line.
    toolkit::ProgramResult taskList(const QStringList& arguments) {
        bool parsed = false;
        // value(1) yields an empty string when the argument is missing, so the parse fails instead
        // of reading out of range.
        const qint64 pid = arguments.value(1).section(QLatin1Char(' '), 2).toLongLong(&parsed);
        if (arguments.size() != 5 || arguments[0] != QLatin1String("/fi") ||
            !arguments[1].startsWith(QLatin1String("PID eq ")) || !parsed)
            return {1, "ERROR: Invalid argument/option.\r\n"};
        if (!running.count(pid))
            return {taskListExitCode, nothingFound.toUtf8()};
        return {taskListExitCode,
                QStringLiteral("\"Quenmar Updater.exe\",\"%1\",\"Console\",\"1\",\"52,312 K\"\r\n").arg(pid).toUtf8()};
    }
};

// "--was-startup-now" contains "-startup", so it counts as a startup run, while "-start -post"
// contains neither "-startup" nor "-postinst".
TEST(Application, StartFlagsAreSubstringsOfTheArgumentText) {
    const struct {
        const char* arguments;
        bool startup;
        bool postInstall;
    } cases[] = {
        {"", false, false},
        {"-startup", true, false},
        {"-postinst", false, true},
        {"-postinst -startup", true, true},
        {"--was-startup-now", true, false},
        {"-start -post", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Application application(std::make_shared<RecordingApplication>(QString::fromUtf8(c.arguments)),
                                      PathStore::forApplication(), 5.0, {});
        EXPECT_EQ(application.arguments(), QString::fromUtf8(c.arguments));
        EXPECT_EQ(application.runsAfterStartup(), c.startup);
        EXPECT_EQ(application.runsAfterInstallation(), c.postInstall);
    }
}

// The 23:59 and 00:00:01 cases still give that same calendar day, and the parts have no leading
// zeros; a missing executable gives no build number.
TEST(Application, BuildNumberIsTheExecutablesLocalModificationDay) {
    SimulatedMachine machine(OperatingSystem::Linux);
    const struct {
        QDateTime modified;
        const char* expected;
    } cases[] = {
        {QDateTime(QDate(2021, 3, 7), QTime(23, 59)), "2021.3.7"},
        {QDateTime(QDate(2020, 12, 1), QTime(0, 0, 1)), "2020.12.1"},
        {QDateTime(QDate(2024, 10, 31), QTime(12, 0)), "2024.10.31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        QFile exe(machine.platform->exePath);
        ASSERT_TRUE(exe.open(QIODevice::ReadWrite));
        ASSERT_TRUE(exe.setFileTime(c.modified, QFileDevice::FileModificationTime));
        exe.close();
        EXPECT_EQ(Application::_getBuildNumber(PathStore::exe()), QString::fromLatin1(c.expected));
    }
    machine.platform->exePath = machine.dir.filePath(QStringLiteral("missing"));
    EXPECT_EQ(Application::_getBuildNumber(PathStore::exe()), std::nullopt);
}

// macOS keeps one instance of a program itself.
TEST(Application, OnMacOSEveryStartIsTheOnlyInstanceAndNothingIsWritten) {
    // Even with a lock file naming a running id, the start counts as single, asks nothing of
    // tasklist, writes no activation file and leaves the lock file as the test wrote it.
    SimulatedMachine machine(OperatingSystem::MacOS);
    const QString lockFile = PathStore::pidLock();
    const QString activateFile = PathStore::activate();
    QDir().mkpath(QFileInfo(lockFile).absolutePath());
    machine.running.insert(4242);
    writeFile(lockFile, "{\"pid\":4242}");
    auto runner = std::make_shared<RecordingApplication>();
    Application application(runner, PathStore::forApplication(), 5.0, {});

    EXPECT_TRUE(await(application.isSingleInstance()));
    EXPECT_FALSE(await(application._isPIDRunning(4242)));
    await(application.lock());
    EXPECT_TRUE(await(application.bringLockedToFront()));
    EXPECT_EQ(testing_support::entriesOf(machine.platform->supportPath), QStringList{"pid.lock.json"});
    EXPECT_EQ(readFile(lockFile), "{\"pid\":4242}");
    EXPECT_FALSE(QFile::exists(activateFile));
    EXPECT_TRUE(machine.platform->windowsFacilities.runs.isEmpty());
}

// Linux keeps none: the program keeps one per data folder itself, with real locks and a
// real socket in the machine's folders. Each start is an application object of its own.
class LinuxInstance : public ::testing::Test {
protected:
    // The runtime folder is created with owner-only permissions before any start.
    LinuxInstance() {
        machine.platform->runtimeDir = machine.dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(machine.platform->runtimeDir);
        QFile::setPermissions(machine.platform->runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A start with arguments, and the runner that records what it was asked.
    std::pair<std::unique_ptr<Application>, std::shared_ptr<RecordingApplication>> start(
        const QString& arguments = {}) const {
        // Each call is a separate start with its own runner, so the calls on the first runner show
        // what the running instance was asked.
        auto runner = std::make_shared<RecordingApplication>(arguments);
        return {std::make_unique<Application>(runner, PathStore::forApplication(), 5.0, QString()), runner};
    }
    // Whether a start with arguments hands them to the running one, which logs them and
    // comes to the front.
    bool handsOver(const RecordingApplication& running, const QString& arguments) {
        // The count is taken before the later start, so exactly one new bringToFront is required.
        const qsizetype raised = running.calls.count(QStringLiteral("bringToFront"));
        const auto [later, runner] = start(arguments);
        return !await(later->isSingleInstance()) && await(later->bringLockedToFront()) &&
               testing_support::pumpUntil([&] {
                   return running.calls.count(QStringLiteral("bringToFront")) == raised + 1 &&
                          log.contains(QStringLiteral("✨ Started again with arguments (%1)").arg(arguments));
               }) &&
               runner->calls.isEmpty();
    }

    SimulatedMachine machine{OperatingSystem::Linux};
    testing_support::LogCapture log;
};

TEST_F(LinuxInstance, OneRunningProgramPerDataFolder) {
    const auto [first, runner] = start();
    ASSERT_TRUE(await(first->isSingleInstance()));
    await(first->lock());
    EXPECT_TRUE(first->instanceProblems().isEmpty()) << first->instanceProblems().join('\n').toStdString();
    EXPECT_EQ(first->unwritableData(), std::nullopt);
    EXPECT_TRUE(handsOver(*runner, QStringLiteral("-x two words")));
    EXPECT_TRUE(handsOver(*runner, QString()));

    // Another data folder has a program of its own.
    machine.platform->supportPath = machine.dir.filePath(QStringLiteral("other"));
    const auto [other, otherRunner] = start();
    EXPECT_TRUE(await(other->isSingleInstance()));
}

// Its lock goes to the runtime folder only: one program on it still, and it says why.
TEST_F(LinuxInstance, ADataFolderThatCannotBeWrittenStillHasOneProgram) {
    // A file where a folder is expected makes creating the support folder fail with "Not a
    // directory".
    writeFile(machine.dir.filePath(QStringLiteral("blocked")), "a file where a folder should be");
    machine.platform->supportPath = machine.dir.filePath(QStringLiteral("blocked/support"));
    const auto [first, runner] = start();
    ASSERT_TRUE(await(first->isSingleInstance()));
    await(first->lock());
    EXPECT_EQ(first->unwritableData(), QStringLiteral("Not a directory"));
    EXPECT_EQ(first->instanceProblems(),
              QStringList{QStringLiteral("Instance lock %1/instance.lock not taken: Not a directory")
                              .arg(machine.platform->supportPath)});
    // Handover still works, because the socket lives in the runtime folder.
    EXPECT_TRUE(handsOver(*runner, QStringLiteral("-again")));
}

// A holder that runs but does not answer: the start gives up once the limit has passed.
// Once that holder has ended, leaving its file, the next start takes over.
TEST_F(LinuxInstance, AStartThatCannotReachTheRunningOneGivesUpAfterTheLimit) {
    ManualClock clock;
    QDir().mkpath(PathStore::applicationData());
    const QByteArray lockFile = QFile::encodeName(QDir(PathStore::applicationData()).filePath("instance.lock"));
    // Takes the flock on instance.lock directly and opens no socket, so a later start finds the
    // lock held but has no one to talk to.
    const int holder = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    const auto [late, runner] = start();
    const toolkit::Duration began = clock.now();
    EXPECT_FALSE(await(late->isSingleInstance(), {.step = 50ms}));
    // Measured on the manual clock: the start waits at least reachLimit and gives up within 200 ms
    // after it.
    EXPECT_GE(clock.now() - began, toolkit::SingleInstance::reachLimit);
    EXPECT_LT(clock.now() - began, toolkit::SingleInstance::reachLimit + 200ms);
    EXPECT_FALSE(await(late->bringLockedToFront()));

    ::close(holder);  // as the system does when its process ends
    const auto [next, nextRunner] = start();
    EXPECT_TRUE(await(next->isSingleInstance()));
}

// The quit ends the process without destructors: its step before the exit lets go of
// the locks and the socket. A socket that a start ended at once left is replaced.
TEST_F(LinuxInstance, TheQuitLetsGoAndASocketLeftBehindIsReplaced) {
    std::vector<int> exits;
    // Records the exit code instead of ending the test process; the scope guard resets the hook
    // even when an assertion fails.
    quenmar::setExitHook([&exits](int code) { exits.push_back(code); });
    const auto restore = qScopeGuard([] { quenmar::setExitHook(nullptr); });
    const QString runtime = machine.platform->runtimeDir;
    QString socket;
    {
        const auto [first, runner] = start();
        ASSERT_TRUE(await(first->isSingleInstance()));
        await(first->lock());
        const QStringList held = testing_support::entriesOf(runtime);
        // Two runtime entries while the instance holds on; the socket is the one whose name
        // contains ".socket".
        ASSERT_EQ(held.size(), 2);
        socket = QDir(runtime).filePath(held.filter(QStringLiteral(".socket")).value(0));
        EXPECT_TRUE(QFile::exists(QDir(PathStore::applicationData()).filePath("instance.lock")));
        quenmar::exitProcess(0);
        EXPECT_EQ(exits, std::vector<int>{0});
        // After exitProcess both runtime entries and the instance.lock file are gone, without any
        // destructor having run.
        EXPECT_EQ(testing_support::entriesOf(runtime), QStringList());
        EXPECT_FALSE(QFile::exists(QDir(PathStore::applicationData()).filePath("instance.lock")));
    }

    // Bound and never removed, as a killed holder leaves it.
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socket).constData(), sizeof(address.sun_path) - 1);
    // Binding creates the socket file, and closing without unlink leaves it in place, as a killed
    // holder would.
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(left);
    ASSERT_TRUE(QFileInfo::exists(socket));

    // The next start must still be single, take the lock with no reported problems and accept a
    // handover over the replaced socket.
    const auto [next, runner] = start();
    ASSERT_TRUE(await(next->isSingleInstance()));
    await(next->lock());
    EXPECT_TRUE(next->instanceProblems().isEmpty()) << next->instanceProblems().join('\n').toStdString();
    EXPECT_TRUE(handsOver(*runner, QStringLiteral("-after")));
}

TEST(Application, MacOSAutorunNeverTouchesAShortcut) {
    SimulatedMachine machine(OperatingSystem::MacOS);
    auto runner = std::make_shared<RecordingApplication>();
    Application application(runner, PathStore::forApplication(), 5.0, {});
    await(application.autorun(true));
    await(application.autorun(false));
    // Neither enabling nor disabling autorun asks the runner for a link.
    EXPECT_TRUE(runner->links.isEmpty());
}

class WindowsInstance : public ::testing::Test {
protected:
    // Declared first, so the simulated platform is current before application and the
    // PathStore-based members below are initialised.
    SimulatedMachine machine{OperatingSystem::Windows};
    std::shared_ptr<RecordingApplication> runner = std::make_shared<RecordingApplication>();
    Application application{runner, PathStore::forApplication(), 5.0, {}};
    QString lockFile = PathStore::pidLock();
    QString activateFile = PathStore::activate();
};

TEST_F(WindowsInstance, DecidesFromTheRecordedIdAndTheTaskList) {
    // Any id other than the test's own; only the running set decides whether tasklist finds it.
    const qint64 other = ownPid() + 1000;
    const struct {
        const char* name;
        // A recorded id counts only when the file is a JSON object whose "pid" is a nonzero number
        // other than the test's own id; every other form counts as no lock.
        std::optional<const char*> lockFile;  // %1: the recorded id
        qint64 recorded;
        std::set<qint64> running;
        QString nothingFound;
        bool single;
    } cases[] = {
        {"no lock file", std::nullopt, other, {other}, englishNothingFound, true},
        {"recorded process ended", "{\"pid\":%1}", other, {}, englishNothingFound, true},
        {"recorded process runs", "{\"pid\":%1}", other, {other}, englishNothingFound, false},
        {"ended, task list in German", "{\"pid\":%1}", other, {}, germanNothingFound, true},
        {"runs, task list in German", "{\"pid\":%1}", other, {other}, germanNothingFound, false},
        {"own id recorded", "{\"pid\":%1}", ownPid(), {ownPid()}, englishNothingFound, true},
        {"id as text", "{\"pid\":\"%1\"}", other, {other}, englishNothingFound, true},
        {"not JSON", "pid=%1", other, {other}, englishNothingFound, true},
        {"a JSON list", "[%1]", other, {other}, englishNothingFound, true},
        {"zero id", "{\"pid\":%1}", 0, {0}, englishNothingFound, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case so that no lock file carries over from the previous case.
        QFile::remove(lockFile);
        if (c.lockFile)
            writeFile(lockFile, QString::fromLatin1(*c.lockFile).arg(c.recorded).toLatin1());
        machine.running = c.running;
        machine.nothingFound = c.nothingFound;
        EXPECT_EQ(await(application.isSingleInstance()), c.single);
    }
}

TEST_F(WindowsInstance, AsksTheTaskListByProcessId) {
    EXPECT_FALSE(await(application._isPIDRunning(4242)));
    machine.running.insert(4242);
    EXPECT_TRUE(await(application._isPIDRunning(4242)));
    // runs records the program name followed by its arguments: a pid filter, CSV output and no
    // header line.
    const QStringList expected{"tasklist", "/fi", "PID eq 4242", "/fo", "csv", "/nh"};
    EXPECT_EQ(machine.platform->windowsFacilities.runs.value(0), expected);
}

TEST_F(WindowsInstance, FailingTaskListRaises) {
    writeFile(lockFile, "{\"pid\":4242}");
    machine.taskListExitCode = 1;
    // A nonzero exit code throws toolkit::Error, and so does a tasklist that is not available at
    // all once programs is cleared.
    EXPECT_THROW(await(application.isSingleInstance()), toolkit::Error);
    machine.platform->windowsFacilities.programs.clear();
    EXPECT_THROW(await(application.isSingleInstance()), toolkit::Error);
}

TEST_F(WindowsInstance, LockRecordsOwnIdAndAnswersActivationRequests) {
    ManualClock clock;
    writeFile(lockFile, "{\"pid\":1}");
    await(application.lock());
    // The rewrite with the own id is asynchronous, so events are pumped until the file changes.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return readFile(lockFile) != "{\"pid\":1}"; }));
    EXPECT_EQ(readFile(lockFile), QStringLiteral("{\"pid\":%1}").arg(ownPid()).toLatin1());

    clock.advance(1s);
    // Without a request, time passing brings nothing to the front.
    EXPECT_TRUE(runner->calls.isEmpty());

    // A second start asks; within one second the running instance comes forward.
    await(application.bringLockedToFront());
    EXPECT_TRUE(QFile::exists(activateFile));
    // The running instance deletes the activation file when it answers, and brings itself forward
    // exactly once.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !QFile::exists(activateFile); }, {.step = 100ms}));
    EXPECT_EQ(runner->calls, QStringList{"bringToFront"});

    clock.advance(3s);
    // Three more seconds give no second bringToFront, so one request is answered only once.
    EXPECT_EQ(runner->calls, QStringList{"bringToFront"});
}

TEST_F(WindowsInstance, PendingActivationRequestIsKeptAndAnsweredByTheNextInstance) {
    ManualClock clock;
    writeFile(activateFile, "left over");
    await(application.bringLockedToFront());
    // A request made before this instance holds the lock leaves the existing activation file as it
    // is.
    EXPECT_EQ(readFile(activateFile), "left over");
    await(application.lock());
    // After lock() the same instance answers the leftover request and removes the file.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !QFile::exists(activateFile); }, {.step = 250ms}));
    EXPECT_EQ(runner->calls, QStringList{"bringToFront"});
}

TEST_F(WindowsInstance, UnwritableLockFileLetsTheInstanceRunUnlocked) {
    CaughtErrors caught;
    // With a folder at the lock path, writing the id fails without a caught error, reading gives
    // no id, and the start counts as single.
    QDir().mkpath(lockFile);  // a folder where the file should be
    await(application._setLockedPID(ownPid()));
    EXPECT_TRUE(caught.errors.isEmpty());
    EXPECT_EQ(await(application._getLockedPID()), std::nullopt);
    EXPECT_TRUE(await(application.isSingleInstance()));

    // With no known folders there is no application data folder, and the start still counts as
    // single with no caught errors.
    machine.platform->windowsFacilities.knownFolders.clear();  // no application data folder at all
    await(application._setLockedPID(ownPid()));
    EXPECT_TRUE(await(application.isSingleInstance()));
    EXPECT_TRUE(caught.errors.isEmpty());
}

TEST_F(WindowsInstance, AutorunCreatesAndDeletesTheStartupShortcut) {
    const QString shortcut = PathStore::startupShortcut();
    const QString exe = PathStore::exe();
    await(application.autorun(false));
    // Disabling when no shortcut exists asks for no link.
    EXPECT_TRUE(runner->links.isEmpty());

    await(application.autorun(true));
    ASSERT_EQ(runner->links.size(), 1);
    // The link is asked for with the shortcut path, the executable, "-startup" and the
    // executable's folder.
    EXPECT_EQ(runner->links[0], (QStringList{shortcut, exe, "-startup", QFileInfo(exe).absolutePath()}));

    writeFile(shortcut, "link");  // what the runner's link function would have made
    await(application.autorun(false));
    // Disabling deletes the existing shortcut file itself and asks the runner for no new link.
    EXPECT_FALSE(QFile::exists(shortcut));
    EXPECT_EQ(runner->links.size(), 1);
}

}  // namespace
