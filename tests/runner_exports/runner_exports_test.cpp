#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "sim/simulator.h"
#include "time_scale.h"

namespace {

// The real runner with the probe preloaded (see exports_probe.cpp), offscreen, against
// the simulator, started with an argument that holds a blank.
TEST(RunnerExports, AnswerInTheRunningProgramAndClosingTheWindowEndsIt) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QDir folder(home.path());
    quenmar::sim::SimulatorOptions options;
    options.stateDir = folder.filePath(QStringLiteral("sim")).toStdString();
    quenmar::sim::Simulator simulator(options);

    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUENMAR_EXPORTS_PROBE));
    environment.insert(QStringLiteral("QUENMAR_EXPORTS_REPORT"), folder.filePath(QStringLiteral("report")));
    environment.insert(QStringLiteral("QUENMAR_EXPORTS_LINK"), folder.filePath(QStringLiteral("link.lnk")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Under the address sanitizer: the program leaves the services it still holds to the system
    // when its window closes, which the leak checker would count against the exit code under test.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    environment.insert(QStringLiteral("QUENMAR_SERVERS"), QString::fromStdString(simulator.serversFile().string()));
    QDir().mkpath(folder.filePath(QStringLiteral("volumes")));
    environment.insert(QStringLiteral("QUENMAR_VOLUMES_DIR"), folder.filePath(QStringLiteral("volumes")));
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));

    QProcess runner;
    runner.setProcessEnvironment(environment);
    runner.setProcessChannelMode(QProcess::ForwardedChannels);
    runner.start(QStringLiteral(QUENMAR_RUNNER), {QStringLiteral("-x"), QStringLiteral("a b")});
    ASSERT_TRUE(runner.waitForFinished(int(test_time::scaled(std::chrono::minutes(2)).count())))
        << "the runner did not end once its window was closed";
    EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner.exitCode(), 0);

    QFile file(folder.filePath(QStringLiteral("report")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QMap<QString, QString> report;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            report.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    const QMap<QString, QString> expected{
        {QStringLiteral("minimize_before_window"), QStringLiteral("0")},
        {QStringLiteral("answer_to_everything"), QStringLiteral("42")},
        // The command line after the program name, joined by single blanks as given: the
        // blank inside an argument is kept and nothing is quoted.
        {QStringLiteral("arguments"), QStringLiteral("-x a b")},
        {QStringLiteral("create_link"), QStringLiteral("0")},
        {QStringLiteral("create_link_made"), QStringLiteral("no")},
        {QStringLiteral("minimized_before"), QStringLiteral("no")},
        {QStringLiteral("minimize"), QStringLiteral("1")},
        {QStringLiteral("minimized_after"), QStringLiteral("yes")},
    };
    EXPECT_EQ(report, expected);
}

}  // namespace
