/*
 * Runs the real program on a private Xvfb display and drives it as a user would, through a Python
 * accessibility helper. SetUp starts the X server. A test may then start a session bus with the
 * accessibility bus and a window manager, prepare the simulator, plug volumes and start the
 * runner. startAccessibility has to come before startRunner, because the program looks for the bus
 * as it starts. Each interaction runs the helper once with a verb and a path and reads success
 * from its exit code. waitFor repeats such questions until they succeed, the deadline passes or
 * the runner ends. The simulator can be stopped and started again with its ports and contents
 * kept. TearDown stops every process, the X server last.
 */
#include "runner_on_display.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <cstdlib>
#include <cstring>

#include "time_scale.h"

namespace e2e {

using namespace std::chrono_literals;

namespace {

// What QProcess's waits take: the scaled deadline in milliseconds.
int waitLimit(std::chrono::milliseconds deadline) { return static_cast<int>(test_time::scaled(deadline).count()); }

// These are fixed paths, not looked up in PATH. startAccessibility skips the test when the
// launcher is absent or when this interpreter cannot import pyatspi.
const QString systemPython = QStringLiteral("/usr/bin/python3");
const QString accessibilityBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

// The first line a process prints, once it has printed it; empty when it ends first.
QByteArray firstLine(QProcess& process) {
    // Reads until a newline arrives or the scaled 10 s run out. remainingTime shrinks on each
    // pass, so the total wait stays within one deadline. Output "abc\ndef" gives "abc", and the
    // bytes after the newline are consumed.
    QByteArray printed;
    const QDeadlineTimer deadline(test_time::scaled(10s));
    while (!printed.contains('\n') && process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        printed += process.readAllStandardOutput();
    return printed.contains('\n') ? printed.left(printed.indexOf('\n')) : QByteArray();
}

// only_if_exists is 0, so the atom is created when absent. The reply is malloc'd by xcb and freed
// with free. A failed request gives XCB_ATOM_NONE.
std::uint32_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

// Asks first with SIGTERM, then kills after a further scaled 5 s.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(waitLimit(5s))) {
        process.kill();
        process.waitForFinished(waitLimit(5s));
    }
}

}  // namespace

// An empty environment means the process inherits the test's own environment. Whatever was printed
// within the scaled 10 s is returned, even when the process has not finished.
QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(waitLimit(10s));
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Skips the test rather than failing it when the tools are missing.
void RunnerOnDisplay::SetUp() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    // A display number drawn from a wide range, so that parallel tests never reuse
    // one whose previous server is still going away; a taken number makes Xvfb end.
    for (int attempt = 0; attempt < 5 && display_.isEmpty(); ++attempt)
        display_ = startServer(xvfb, QStringLiteral(":%1").arg(QRandomGenerator::global()->bounded(1000, 30000)));
    // Five unlucky draws in a row leave display_ empty.
    ASSERT_FALSE(display_.isEmpty()) << "Xvfb did not start";
}

// With -displayfd 1 the number arrives on standard output; errors are forwarded, so standard
// output carries nothing else. A failed start stops the process, so server_ can be started again
// on the next attempt.
QString RunnerOnDisplay::startServer(const QString& xvfb, const QString& display) {
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server writes the display number to the given descriptor once it accepts clients.
    // Without -noreset it resets when its last client leaves (the bus launcher looks in and
    // goes), and a program connecting during the reset finds no display.
    server_.start(xvfb, {display, QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1024x768x24")});
    if (!firstLine(server_).isEmpty())
        return display;
    stop(server_);
    return {};
}

void RunnerOnDisplay::TearDown() {
    // Xvfb is asked to end so that it removes its lock file and socket.
    listener_.closeWriteChannel();
    // The runner and other clients are stopped before the buses and the X server that they use.
    for (QProcess* process : {&runner_, &listener_, &windowManager_, &accessibilityBus_, &bus_, &server_})
        stop(*process);
    // The simulator goes last, after the runner that talks to it.
    simulator_.reset();
}

QProcessEnvironment RunnerOnDisplay::displayEnvironment() const {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    // Without it, programs started with this environment could pick a Wayland session over the X
    // display given in DISPLAY.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!busAddress_.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    return environment;
}

void RunnerOnDisplay::startWindowManager() {
    const QString twm = QStandardPaths::findExecutable(QStringLiteral("twm"));
    if (twm.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        GTEST_SKIP() << "twm or xprop is not installed";
    const QString settings = QDir(home_.path()).filePath(QStringLiteral("twmrc"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Every font is set to "fixed", which X servers provide by default. RandomPlacement lets twm
    // place new windows by itself instead of waiting for the user to place them.
    for (const char* role : {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"})
        file.write(QByteArray(role) + " \"fixed\"\n");
    file.write("RandomPlacement\n");
    file.close();
    auto environment = displayEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    windowManager_.setProcessEnvironment(environment);
    windowManager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager_.start(twm, {QStringLiteral("-f"), settings});
    ASSERT_TRUE(windowManager_.waitForStarted(waitLimit(10s)));
}

void RunnerOnDisplay::startAccessibility() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString send = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    if (daemon.isEmpty() || send.isEmpty() || !QFileInfo::exists(accessibilityBusLauncher))
        GTEST_SKIP() << "dbus-daemon, dbus-send or at-spi-bus-launcher is not installed";
    // A failed import means a skip: every interaction depends on these bindings.
    QProcess bindings;
    bindings.start(systemPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    if (!bindings.waitForFinished(waitLimit(10s)) || bindings.exitStatus() != QProcess::NormalExit ||
        bindings.exitCode() != 0)
        GTEST_SKIP() << "python3-pyatspi is not installed";

    bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --print-address=1 writes the bus address as the first line of standard output.
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // Once set, displayEnvironment passes this address to every later process, and
    // runnerEnvironment turns Qt's accessibility on.
    busAddress_ = QString::fromUtf8(firstLine(bus_)).trimmed();
    ASSERT_FALSE(busAddress_.isEmpty()) << "the session bus did not start";

    accessibilityBus_.setProcessEnvironment(displayEnvironment());
    accessibilityBus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    accessibilityBus_.start(accessibilityBusLauncher, {QStringLiteral("--launch-immediately")});
    // The program asks the session bus for it as it starts: it must be there by then.
    const auto launched = [&] {
        return run(send,
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.a11y.Bus")},
                   displayEnvironment())
            .contains(QStringLiteral("boolean true"));
    };
    const QDeadlineTimer deadline(test_time::scaled(10s));
    // Asks the session bus until the accessibility bus name has an owner. The wait on the launcher
    // serves as a 50 ms pause between questions.
    while (!launched() && !deadline.hasExpired())
        accessibilityBus_.waitForFinished(50);
    ASSERT_TRUE(launched()) << "the assistive technology bus did not start";
}

quenmar::sim::SimulatorOptions RunnerOnDisplay::simulatorOptions() const {
    quenmar::sim::SimulatorOptions options;
    // Both the state and the authority file live in the test's home folder, so each test's
    // simulator is separate.
    options.stateDir = QDir(home_.path()).filePath(QStringLiteral("sim")).toStdString();
    options.authorityFile = QDir(home_.path()).filePath(QStringLiteral("authority.pem")).toStdString();
    return options;
}

quenmar::sim::Simulator& RunnerOnDisplay::simulator() {
    // Created on first use. Called while the simulator is stopped, this makes a fresh one with
    // default ports and content.
    if (!simulator_)
        simulator_ = std::make_unique<quenmar::sim::Simulator>(simulatorOptions());
    return *simulator_;
}

// While the servers are down, whileDown is polled through waitFor. The simulator is started again
// whether or not the condition held.
bool RunnerOnDisplay::restartSimulator(const std::function<bool()>& whileDown) {
    stopSimulator();
    const bool noticed = waitFor(whileDown);
    startSimulatorAgain();
    return noticed;
}

void RunnerOnDisplay::stopSimulator() {
    auto options = simulatorOptions();
    // The same ports let the restarted simulator match the servers file the program already read.
    // Content and cloud content are copied so that they survive the restart.
    options.ports = simulator().ports();
    options.content = *simulator().state().content();
    stoppedCloud_ = *simulator().state().cloud().content();
    stopped_ = std::move(options);
    simulator_.reset();
}

void RunnerOnDisplay::startSimulatorAgain() {
    // Must follow stopSimulator, which fills stopped_ and stoppedCloud_.
    simulator_ = std::make_unique<quenmar::sim::Simulator>(std::move(*stopped_));
    // The cloud content is not part of the options, so it is put back after construction.
    simulator_->state().cloud().update([&](quenmar::sim::CloudContent& content) { content = *stoppedCloud_; });
    stopped_.reset();
    stoppedCloud_.reset();
}

QProcessEnvironment RunnerOnDisplay::runnerEnvironment() {
    const QDir home(home_.path());
    auto environment = displayEnvironment();
    // A stopped simulator left its file: the program starts as before a network.
    const std::filesystem::path servers = stopped_ ? stopped_->stateDir / "servers.json" : simulator().serversFile();
    environment.insert(QStringLiteral("QUENMAR_SERVERS"), QString::fromStdString(servers.string()));
    // Volumes are the sub-folders of a folder of the test's, never the machine's.
    QDir().mkpath(volumes());
    environment.insert(QStringLiteral("QUENMAR_VOLUMES_DIR"), volumes());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!busAddress_.isEmpty())
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString name = QString::fromLatin1(variable);
        const QString folder = name == QLatin1String("XDG_DATA_HOME") ? dataHome_ : home.filePath(name.toLower());
        QDir().mkpath(folder);
        // Owner-only access, as the XDG base directory rules require for the runtime folder.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(name, folder);
    }
    return environment;
}

void RunnerOnDisplay::startRunner(const QStringList& arguments, QProcess::ProcessChannelMode channels) {
    runner_.setProcessEnvironment(runnerEnvironment());
    runner_.setProcessChannelMode(channels);
    // QUENMAR_RUNNER is the program's path, fixed at build time.
    runner_.start(QStringLiteral(QUENMAR_RUNNER), arguments);
    ASSERT_TRUE(runner_.waitForStarted(waitLimit(10s)));
}

// Starts a second instance beside the running one. nullopt means it did not finish within the
// scaled 30 s, in which case it is stopped, or that it crashed. Otherwise its exit code is
// returned.
std::optional<int> RunnerOnDisplay::runAgain(const QStringList& arguments) {
    QProcess again;
    again.setProcessEnvironment(runnerEnvironment());
    again.setProcessChannelMode(QProcess::ForwardedChannels);
    again.start(QStringLiteral(QUENMAR_RUNNER), arguments);
    if (!again.waitForFinished(waitLimit(30s))) {
        stop(again);
        return std::nullopt;
    }
    if (again.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return again.exitCode();
}

void RunnerOnDisplay::expectASecondStartRaisesTheFirst() {
    startWindowManager();
    // With -startup the window must first appear minimized, as Iconic.
    startRunner({QStringLiteral("-startup")});
    ASSERT_TRUE(waitFor([&] { return windowState() == QLatin1String("Iconic"); })) << windowState().toStdString();

    // The second start must hand its arguments to the first and end with 0. The first window then
    // becomes Normal, and the log shows one hand-over and only one full start.
    EXPECT_EQ(runAgain({QStringLiteral("-x"), QStringLiteral("two words")}), 0);
    EXPECT_TRUE(waitFor([&] { return windowState() == QLatin1String("Normal"); })) << windowState().toStdString();
    const QString log = logText();
    EXPECT_EQ(log.count(QStringLiteral(": ✨ Started again with arguments (-x two words)\n")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("App started with arguments")), 1) << log.toStdString();
    EXPECT_EQ(runner_.state(), QProcess::Running);
}

QString RunnerOnDisplay::printed() {
    QByteArray output;
    // Drains what the runner has printed so far without waiting for more.
    while (runner_.waitForReadyRead(0))
        output += runner_.readAll();
    output += runner_.readAll();
    return QString::fromUtf8(output);
}

void RunnerOnDisplay::closeWindow() {
    bool read = false;
    // The id comes from xwininfo in hexadecimal, for example "0x1a00003".
    const std::uint32_t window = windowId().toUInt(&read, 16);
    ASSERT_TRUE(read) << "no main window";
    xcb_connection_t* connection = xcb_connect(display_.toLatin1().constData(), nullptr);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    ASSERT_FALSE(xcb_connection_has_error(connection));
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(connection, "WM_PROTOCOLS");
    // WM_DELETE_WINDOW sent through WM_PROTOCOLS is how a window manager's close button asks a
    // window to close.
    message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, a round trip: closed right after a plain send, the connection may take the
    // request with it before the server has handled it.
    const auto sent =
        xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(connection, sent), &std::free);
    EXPECT_EQ(error, nullptr) << "the window did not take the message";
}

// The condition is checked before each wait, so it can succeed even after the runner ended. When
// the runner is not running, or ends within a 20 ms wait, the method returns false at once instead
// of waiting out the deadline.
bool RunnerOnDisplay::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(test_time::scaled(limit));
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        if (runner_.state() == QProcess::NotRunning || runner_.waitForFinished(20))
            return false;
    }
    return false;
}

bool RunnerOnDisplay::runnerEnded(std::chrono::milliseconds limit) {
    // Waiting for a process that has already ended answers false.
    return runner_.state() == QProcess::NotRunning || runner_.waitForFinished(waitLimit(limit));
}

bool RunnerOnDisplay::openMenu() {
    const QString shown = QStringLiteral("Quit Updater");
    // Menu is pressed only while the item is hidden, so a menu that opened late is not closed
    // again. After three tries of a scaled 10 s each, the method gives up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!isShowing(shown))
            press(QStringLiteral("Menu"));
        if (waitFor([&] { return isShowing(shown); }, 10s))
            return true;
    }
    return false;
}

bool RunnerOnDisplay::press(const QString& path) {
    // Repeats the helper until the control is found and pressed, within waitFor's default limit.
    // pressTwice, choose, type and pressKey retry in the same way.
    return waitFor([&] { return askAccessible({QStringLiteral("press"), path}); });
}

bool RunnerOnDisplay::pressTwice(const QString& path) {
    return waitFor([&] { return askAccessible({QStringLiteral("double"), path}); });
}

bool RunnerOnDisplay::choose(const QString& path, const QString& item) {
    return waitFor([&] { return askAccessible({QStringLiteral("choose"), path, item}); });
}

bool RunnerOnDisplay::type(const QString& path, const QString& text) {
    return waitFor([&] { return askAccessible({QStringLiteral("type"), path, text}); });
}

bool RunnerOnDisplay::dismiss(const QString& path) {
    // The helper is asked only once; then the method waits for the path to disappear.
    return askAccessible({QStringLiteral("dismiss"), path}) && waitFor([&] { return !isShowing(path); });
}

bool RunnerOnDisplay::pressKey(const QString& path, const QString& key) {
    return waitFor([&] { return askAccessible({QStringLiteral("key"), path, key}); });
}

// A single question with no retry: a control that is not yet shown gives false.
bool RunnerOnDisplay::isShowing(const QString& path) const { return askAccessible({QStringLiteral("find"), path}); }

bool RunnerOnDisplay::askAccessible(const QStringList& arguments) const {
    QProcess finder;
    finder.setProcessEnvironment(displayEnvironment());
    finder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // QUENMAR_ACCESSIBLE is the helper script. Its first argument is the verb, and exit code 0
    // means the verb succeeded.
    finder.start(systemPython, QStringList{QStringLiteral(QUENMAR_ACCESSIBLE)} + arguments);
    // One search asks the program about every node on the way; a sanitizer build on a busy
    // machine answers each question slowly.
    return finder.waitForFinished(waitLimit(60s)) && finder.exitStatus() == QProcess::NormalExit &&
           finder.exitCode() == 0;
}

void RunnerOnDisplay::startListening() {
    listener_.setProcessEnvironment(displayEnvironment());
    listener_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    listener_.start(systemPython, {QStringLiteral(QUENMAR_ACCESSIBLE), QStringLiteral("listen")});
    // The helper must report that it listens before the test acts, or early events would be
    // missed.
    ASSERT_EQ(firstLine(listener_), QByteArray("listening"));
}

std::map<QString, int> RunnerOnDisplay::heard() {
    std::map<QString, int> counts;
    // The helper answers with lines "<count> <event type>" and ends with "end". For example, "3
    // object:property-change:accessible-value" adds 3 to that type.
    listener_.write("report\n");
    const QDeadlineTimer deadline(test_time::scaled(20s));
    for (;;) {
        while (!listener_.canReadLine()) {
            // Each wait uses what is left of the one scaled 20 s deadline for the whole report.
            if (!listener_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                ADD_FAILURE() << "the listener did not report";
                return counts;
            }
        }
        const QByteArray line = listener_.readLine().trimmed();
        if (line == "end")
            return counts;
        const qsizetype blank = line.indexOf(' ');
        counts[QString::fromUtf8(line.mid(blank + 1))] += line.left(blank).toInt();
    }
}

QString RunnerOnDisplay::plug(const quenmar::sim::VolumeOptions& options) {
    // Named "<model>-<n>" with a counter per test, for example "tavriB-1", so that plugging twice
    // never reuses a folder.
    const QString name = QStringLiteral("%1-%2").arg(QString::fromStdString(options.model)).arg(++plugged_);
    // Made aside, then moved in whole, as a volume appears.
    const QString made = QDir(home_.path()).filePath(name);
    quenmar::sim::VolumeMaker(*simulator().state().content()).make(options, made.toStdString());
    const QString mounted = QDir(volumes()).filePath(name);
    QDir().mkpath(volumes());  // also before the runner starts
    // The volume is built in the home folder, then renamed into the watched folder. The rename is
    // a single step on one file system, both being under home_.
    EXPECT_TRUE(QDir().rename(made, mounted));
    return mounted;
}

bool RunnerOnDisplay::hasWindow(const QString& title) const {
    const QString tree =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, displayEnvironment());
    // xwininfo prints each window's title in double quotes, so the whole title must match.
    return tree.contains(QLatin1Char('"') + title + QLatin1Char('"'));
}

bool RunnerOnDisplay::hasLoaded(const QString& name) const {
    const QByteArray maps = fileBytes(QStringLiteral("/proc/%1/maps").arg(runner_.processId()));
    // Looks for "/<name>" among the files mapped into the runner's memory.
    return maps.contains('/' + name.toUtf8());
}

QStringList RunnerOnDisplay::mainWindowLine() const {
    const QString tree =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, displayEnvironment());
    // The program's dialogs share the main window's title and class: the main window is the largest.
    QStringList largest;
    qint64 largestArea = -1;
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        // Only windows whose class line names the program count.
        if (!line.contains(QStringLiteral("(\"quenmar-updater\" ")))
            continue;
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A line ends with fields such as "800x600+0+0" and "+112+84". The second to last gives
        // "800x600", so the area is 480000.
        const QStringList size =
            fields.value(fields.size() - 2).section(QLatin1Char('+'), 0, 0).split(QLatin1Char('x'));
        const qint64 area = size.value(0).toLongLong() * size.value(1).toLongLong();
        if (area > largestArea) {
            largestArea = area;
            largest = fields;
        }
    }
    // The result is empty when the program has no window.
    return largest;
}

// The first field is the window id in hexadecimal.
QString RunnerOnDisplay::windowId() const { return mainWindowLine().value(0); }

QString RunnerOnDisplay::windowState() const {
    const QString id = windowId();
    if (id.isEmpty())
        return {};
    const QString state =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_STATE")}, displayEnvironment());
    // "window state: Iconic" gives "Iconic". No window or no property gives an empty string.
    return state.section(QStringLiteral("window state: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString RunnerOnDisplay::saveScreenshot(const QString& suffix) const {
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) {
        // A missing tool fails the test rather than skipping it.
        ADD_FAILURE() << "ImageMagick's import is not installed";
        return {};
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString folder =
        QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("../test-output/") + QString::fromUtf8(test->test_suite_name()));
    QDir().mkpath(folder);
    QString name = QString::fromUtf8(test->name());
    if (!suffix.isEmpty())
        name += QLatin1Char('-') + suffix;
    const QString screenshot = QDir(folder).filePath(name + QStringLiteral(".png"));
    // The old file is removed so that the size check below reflects this capture only.
    QFile::remove(screenshot);
    // The screen where the main window lies, so that a dialog over it shows too.
    const QStringList window = mainWindowLine();
    const QString geometry =
        window.value(window.size() - 2).section(QLatin1Char('+'), 0, 0) + window.value(window.size() - 1);
    run(QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"), geometry,
         QStringLiteral("+repage"), screenshot},
        displayEnvironment());
    EXPECT_GT(QFileInfo(screenshot).size(), 0) << screenshot.toStdString();
    return screenshot;
}

QString RunnerOnDisplay::volumes() const { return QDir(home_.path()).filePath(QStringLiteral("volumes")); }

QString RunnerOnDisplay::applicationData() const {
    // Under dataHome_, which runnerEnvironment gives the program as XDG_DATA_HOME.
    return QDir(dataHome_).filePath(QStringLiteral("Quenmar/Quenmar Updater"));
}

QString RunnerOnDisplay::runtimeFolder() const {
    return QDir(home_.path()).filePath(QStringLiteral("xdg_runtime_dir"));
}

QString RunnerOnDisplay::logText() const {
    // The log is read from the file, so it is empty when the program has not written it yet.
    return QString::fromUtf8(fileBytes(QDir(applicationData()).filePath(QStringLiteral("main.log"))));
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // An unreadable or missing file gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace e2e
