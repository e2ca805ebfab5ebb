#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>

namespace {

using namespace std::chrono_literals;

QString run(const QString& program, const QStringList& arguments, const QString& display = {}) {
    QProcess process;
    if (!display.isEmpty()) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

TEST(Runner, ExportsItsSixFunctions) {
    const QString symbols = run(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                                       QStringLiteral(QUENMAR_RUNNER)});
    for (const char* name :
         {"answer_to_everything", "answer_callback", "arguments", "create_link", "bring_to_front", "minimize"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(symbols.contains(QStringLiteral(" T %1\n").arg(QLatin1String(name)))) << symbols.toStdString();
    }
}

// The runner on a display of its own, with a home folder of its own.
class RunnerOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            GTEST_SKIP() << "Xvfb or xwininfo is not installed";
        // A display number drawn from a wide range, so that parallel tests never reuse
        // one whose previous server is still going away; a taken number makes Xvfb end.
        for (int attempt = 0; attempt < 5 && display_.isEmpty(); ++attempt)
            display_ = startServer(xvfb, QStringLiteral(":%1").arg(QRandomGenerator::global()->bounded(1000, 30000)));
        ASSERT_FALSE(display_.isEmpty()) << "Xvfb did not start";
    }

    // The display once the server accepts clients (it then writes the display
    // number to the given descriptor), or empty when it ended first.
    QString startServer(const QString& xvfb, const QString& display) {
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(xvfb, {display, QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1024x768x24")});
        QByteArray number;
        const QDeadlineTimer deadline(10s);
        while (!number.endsWith('\n') && server_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            number += server_.readAllStandardOutput();
        if (number.endsWith('\n'))
            return display;
        server_.kill();
        server_.waitForFinished(5000);
        return {};
    }

    void TearDown() override {
        // Xvfb is asked to end so that it removes its lock file and socket.
        for (QProcess* process : {&runner_, &simulator_, &windowManager_, &server_}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Minimising needs a window manager to carry it out; twm with the core "fixed"
    // font needs nothing else. Skips the test where twm is not installed.
    void startWindowManager() {
        const QString twm = QStandardPaths::findExecutable(QStringLiteral("twm"));
        if (twm.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            GTEST_SKIP() << "twm or xprop is not installed";
        const QString settings = QDir(home_.path()).filePath(QStringLiteral("twmrc"));
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const char* role : {"TitleFont", "ResizeFont", "MenuFont", "IconFont", "IconManagerFont"})
            file.write(QByteArray(role) + " \"fixed\"\n");
        file.write("RandomPlacement\n");
        file.close();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        windowManager_.setProcessEnvironment(environment);
        windowManager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager_.start(twm, {QStringLiteral("-f"), settings});
        ASSERT_TRUE(windowManager_.waitForStarted(10000));
    }

    // The simulator plays every outside server; its servers.json appears once all listen.
    QString startSimulator() {
        const QString state = QDir(home_.path()).filePath(QStringLiteral("sim"));
        simulator_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        simulator_.setStandardOutputFile(QProcess::nullDevice());
        simulator_.start(QStringLiteral(QUENMAR_SIM), {QStringLiteral("serve"), state});
        const QString servers = QDir(state).filePath(QStringLiteral("servers.json"));
        const QDeadlineTimer deadline(20s);
        while (!QFileInfo::exists(servers) && simulator_.state() != QProcess::NotRunning && !deadline.hasExpired())
            simulator_.waitForFinished(20);
        return QFileInfo::exists(servers) ? servers : QString();
    }

    void startRunner(const QStringList& arguments = {},
                     QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) {
        const QDir home(home_.path());
        auto environment = QProcessEnvironment::systemEnvironment();
        const QString servers = startSimulator();
        ASSERT_FALSE(servers.isEmpty()) << "the simulator did not start";
        environment.insert(QStringLiteral("QUENMAR_SERVERS"), servers);
        // Volumes are the sub-folders of a folder of the test's, never the machine's.
        QDir().mkpath(volumes());
        environment.insert(QStringLiteral("QUENMAR_VOLUMES_DIR"), volumes());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("DISPLAY"), display_);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), home.path());
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = home.filePath(QString::fromLatin1(variable).toLower());
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QString::fromLatin1(variable), folder);
        }
        runner_.setProcessEnvironment(environment);
        runner_.setProcessChannelMode(channels);
        runner_.start(QStringLiteral(QUENMAR_RUNNER), arguments);
        ASSERT_TRUE(runner_.waitForStarted(10000));
    }

    // True once condition holds; false when the runner ends first or the time
    // limit passes. Between checks it waits on the runner's exit.
    bool waitFor(const std::function<bool()>& condition) {
        const QDeadlineTimer deadline(20s);
        while (!deadline.hasExpired()) {
            if (condition())
                return true;
            if (runner_.state() == QProcess::NotRunning || runner_.waitForFinished(20))
                return false;
        }
        return false;
    }

    bool hasWindow(const QString& title) const {
        const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, display_);
        return tree.contains(QLatin1Char('"') + title + QLatin1Char('"'));
    }

    QString volumes() const { return QDir(home_.path()).filePath(QStringLiteral("volumes")); }

    QString applicationData() const {
        return QDir(home_.path()).filePath(QStringLiteral("xdg_data_home/Quenmar/Quenmar Updater"));
    }

    QString logText() const {
        QFile file(QDir(applicationData()).filePath(QStringLiteral("main.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The X window id of the main window, empty before it exists.
    QString windowId() const {
        const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, display_);
        for (const QString& line : tree.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("(\"quenmar-updater\" ")))
                return line.trimmed().section(QLatin1Char(' '), 0, 0);
        }
        return {};
    }

    // The ICCCM state ("Normal", "Iconic") that the window manager gave the main window.
    QString windowState() const {
        const QString id = windowId();
        if (id.isEmpty())
            return {};
        const QString state = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_STATE")}, display_);
        return state.section(QStringLiteral("window state: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    }

    QTemporaryDir home_;
    QString display_;
    QProcess server_;
    QProcess windowManager_;
    QProcess simulator_;
    QProcess runner_;
};

TEST_F(RunnerOnDisplay, OpensItsWindowAndPreparesTheLogFolder) {
    startRunner();
    EXPECT_TRUE(waitFor([&] { return hasWindow(QStringLiteral("Quenmar Updater")); }));
    // The log file writer is the first service; it creates the application data folder.
    EXPECT_TRUE(waitFor([&] { return QFileInfo(applicationData()).isDir(); }));
    EXPECT_EQ(runner_.state(), QProcess::Running);
}

TEST_F(RunnerOnDisplay, LogsItsArgumentsAndStartsMinimisedAtLogIn) {
    startWindowManager();
    startRunner({QStringLiteral("-startup"), QStringLiteral("-x")});
    EXPECT_TRUE(waitFor([&] { return logText().contains(QStringLiteral(": ✨ App started with arguments (-startup -x)\n")); }))
        << logText().toStdString();
    EXPECT_TRUE(waitFor([&] { return windowState() == QLatin1String("Iconic"); })) << windowState().toStdString();
}

// The fonts and pictures come from inside the program: nothing is missing, no
// font or picture warning, no crash line; the window as the user sees it is saved.
TEST_F(RunnerOnDisplay, StartsWithItsEmbeddedFontsAndPictures) {
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        GTEST_SKIP() << "ImageMagick's import is not installed";
    startRunner({}, QProcess::MergedChannels);
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("✨ App started")) && !windowId().isEmpty(); }));
    // Start-up has nothing left to wait for after that line but a few loopback
    // requests to the simulator; the time below is ample for what remains of it.
    QByteArray output;
    const QDeadlineTimer settled(3s);
    while (!settled.hasExpired() && runner_.state() == QProcess::Running) {
        runner_.waitForReadyRead(100);
        output += runner_.readAll();
    }
    EXPECT_EQ(runner_.state(), QProcess::Running);
    const QString printed = QString::fromUtf8(output);
    for (const char* warning : {"qt.svg", "QFont", "could not be registered", "is missing", "Cannot open", "💥"})
        EXPECT_FALSE(printed.contains(QString::fromUtf8(warning))) << warning << "\n" << printed.toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("💥"))) << logText().toStdString();

    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../test-output/RunnerOnDisplay"));
    QDir().mkpath(folder);
    const QString screenshot = QDir(folder).filePath(QStringLiteral("StartsWithItsEmbeddedFontsAndPictures.png"));
    QFile::remove(screenshot);
    run(QStringLiteral("import"), {QStringLiteral("-window"), windowId(), screenshot}, display_);
    EXPECT_TRUE(QFileInfo(screenshot).size() > 0) << screenshot.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
