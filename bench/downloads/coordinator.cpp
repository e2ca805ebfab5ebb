#include "coordinator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "nginx_server.h"
#include "scenarios.h"
#include "served_files.h"
#include "sim/simulator.h"

namespace bench {

namespace {

struct Row {
    double seconds = 0;
    double cpuSeconds = 0;    // of every thread of the scenario's process during the measured work
    long peakKib = 0;         // when the measured work ended
    long drainedPeakKib = 0;  // after the background work had finished too
    double drainSeconds = 0;  // from the end of the measured work to the last request
    std::size_t requests = 0;
};

// Where the files come from in one table: the simulator alone, or nginx serving
// the files while the simulator plays every other server (status reports).
struct Target {
    QString name;
    QString serversFile;
    std::function<std::size_t()> requests;
    std::function<void()> clearLog;
};

// The value of "key=" in a result line.
double field(const QByteArray& line, const QByteArray& key) {
    for (const QByteArray& part : line.trimmed().split(' '))
        if (part.startsWith(key + '='))
            return part.mid(key.size() + 1).toDouble();
    return 0;
}

// Reads the child's output until a line starts with prefix.
QByteArray awaitLine(QProcess& child, const QByteArray& prefix) {
    for (;;) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine();
            if (line.startsWith(prefix))
                return line;
        }
        if (!child.waitForReadyRead(600000))
            throw std::runtime_error("the scenario stopped without a result: " +
                                     child.readAllStandardError().toStdString());
    }
}

// The background work is over once the simulator has seen no new request for two
// seconds; returns the seconds until its last request.
double awaitQuietServer(quenmar::sim::Simulator& simulator, QProcess& child) {
    std::size_t seen = simulator.state().log().size();
    QElapsedTimer since;
    since.start();
    qint64 last = 0;
    while (since.elapsed() - last < 2000) {
        child.waitForReadyRead(200);
        child.readAllStandardOutput();
        const std::size_t now = simulator.state().log().size();
        if (now != seen) {
            seen = now;
            last = since.elapsed();
        }
    }
    return last / 1000.0;
}

Row runScenario(const QString& program, const QString& name, quenmar::sim::Simulator& simulator, const Target& target,
                const QString& work) {
    target.clearLog();
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(program, {QStringLiteral("--scenario"), name, QStringLiteral("--servers"), target.serversFile,
                          QStringLiteral("--work"), work});
    if (!child.waitForStarted())
        throw std::runtime_error("cannot start " + program.toStdString());
    Row row;
    const QByteArray done = awaitLine(child, "done ");
    row.seconds = field(done, "seconds");
    row.cpuSeconds = field(done, "cpu_seconds");
    row.peakKib = long(field(done, "peak_kib"));
    row.drainSeconds = awaitQuietServer(simulator, child);
    child.closeWriteChannel();
    row.drainedPeakKib = long(field(awaitLine(child, "drained "), "peak_kib"));
    child.waitForFinished();
    row.requests = target.requests();
    return row;
}

void runTable(const QString& program, quenmar::sim::Simulator& simulator, const Target& target, const QString& work) {
    std::printf("\nfiles served by %s\n", qPrintable(target.name));
    std::printf("%-20s %9s %9s %14s %17s %9s %9s\n", "scenario", "seconds", "CPU s", "peak MiB done",
                "peak MiB drained", "drained s", "requests");
    std::map<QString, Row> rows;
    for (const QString& name : Scenarios::names()) {
        const Row row = runScenario(program, name, simulator, target, work);
        rows[name] = row;
        std::printf("%-20s %9.3f %9.3f %14.1f %17.1f %9.1f %9zu\n", qPrintable(name), row.seconds, row.cpuSeconds,
                    row.peakKib / 1024.0, row.drainedPeakKib / 1024.0, row.drainSeconds, row.requests);
        std::fflush(stdout);
    }
    // The CPU ratio holds on a busy machine, where the seconds do not.
    const auto ratio = [&](const char* measured, const char* baseline) {
        const Row& top = rows[QString::fromLatin1(measured)];
        const Row& bottom = rows[QString::fromLatin1(baseline)];
        std::printf("%s / %s: %.3f (CPU %.3f)\n", measured, baseline, top.seconds / bottom.seconds,
                    top.cpuSeconds / bottom.cpuSeconds);
    };
    ratio("software-update", "software-baseline");
    ratio("software-unreported", "software-baseline");
    ratio("map-download", "map-baseline");
    ratio("map-download", "map-ranged-baseline");
    ratio("map-qt-baseline", "map-baseline");
    ratio("map-check", "map-download");
    ratio("map-check", "map-check-baseline");
    std::fflush(stdout);
}

}  // namespace

int Coordinator::run() {
    QTemporaryDir folder;
    using namespace quenmar::sim;
    // The files both servers send, written once: nginx serves their folder.
    const ServedFiles files(folder.filePath(QStringLiteral("www")), true);
    SimulatorOptions options;
    options.stateDir = folder.filePath(QStringLiteral("sim")).toStdString();
    options.content = files.content();
    Simulator simulator(std::move(options));

    const QString work = folder.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    runTable(program_, simulator,
             {QStringLiteral("the simulator"), QString::fromStdString(simulator.serversFile().string()),
              [&] { return simulator.state().log().size(); }, [&] { simulator.state().log().clear(); }},
             work);

    const auto nginx =
        NginxServer::start(files.root(), folder.filePath(QStringLiteral("nginx")),
                           simulator.serverIdentity()->certificatePem(), simulator.serverIdentity()->keyPem());
    if (nginx) {
        const QString servers = ServedFiles::serversFileWithDownloads(
            simulator, nginx->url(), folder.filePath(QStringLiteral("nginx-servers.json")));
        runTable(program_, simulator,
                 {QStringLiteral("nginx (other servers: the simulator)"), servers,
                  [&] { return simulator.state().log().size() + nginx->requests(); },
                  [&] {
                      simulator.state().log().clear();
                      nginx->clearLog();
                  }},
                 work);
    }
    return 0;
}

}  // namespace bench
