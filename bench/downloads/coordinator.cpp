#include "coordinator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

#include "scenarios.h"
#include "sim/deterministic_bytes.h"
#include "sim/simulator.h"

namespace bench {

namespace {

struct Row {
    double seconds = 0;
    long peakKib = 0;         // when the measured work ended
    long drainedPeakKib = 0;  // after the background work had finished too
    double drainSeconds = 0;  // from the end of the measured work to the last request
    std::size_t requests = 0;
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
            throw std::runtime_error("the scenario stopped without a result: " + child.readAllStandardError().toStdString());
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

Row runScenario(const QString& program, const QString& name, quenmar::sim::Simulator& simulator, const QString& work) {
    simulator.state().log().clear();
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(program, {QStringLiteral("--scenario"), name, QStringLiteral("--servers"),
                          QString::fromStdString(simulator.serversFile().string()), QStringLiteral("--work"), work});
    if (!child.waitForStarted())
        throw std::runtime_error("cannot start " + program.toStdString());
    Row row;
    const QByteArray done = awaitLine(child, "done ");
    row.seconds = field(done, "seconds");
    row.peakKib = long(field(done, "peak_kib"));
    row.drainSeconds = awaitQuietServer(simulator, child);
    child.closeWriteChannel();
    row.drainedPeakKib = long(field(awaitLine(child, "drained "), "peak_kib"));
    child.waitForFinished();
    row.requests = simulator.state().log().size();
    return row;
}

}  // namespace

int Coordinator::run() {
    QTemporaryDir folder;
    using namespace quenmar::sim;
    MakerContent content = MakerContent::defaults();
    // Made once, so that the simulator does not compute them again for every request.
    content.downloads[installerPath] = RemoteFile{std::size_t(installerSize), 0, DeterministicBytes::make(1, installerSize)};
    content.downloads[mapPath] = RemoteFile{std::size_t(mapSize), 0, DeterministicBytes::make(2, mapSize)};
    SimulatorOptions options;
    options.stateDir = folder.filePath(QStringLiteral("sim")).toStdString();
    options.content = std::move(content);
    Simulator simulator(std::move(options));

    std::map<QString, Row> rows;
    std::printf("%-20s %9s %14s %17s %9s %9s\n", "scenario", "seconds", "peak MiB done", "peak MiB drained",
                "drained s", "requests");
    for (const QString& name : Scenarios::names()) {
        const Row row = runScenario(program_, name, simulator, folder.path());
        rows[name] = row;
        std::printf("%-20s %9.3f %14.1f %17.1f %9.1f %9zu\n", qPrintable(name), row.seconds, row.peakKib / 1024.0,
                    row.drainedPeakKib / 1024.0, row.drainSeconds, row.requests);
        std::fflush(stdout);
    }
    const auto ratio = [&](const char* measured, const char* baseline) {
        std::printf("%s / %s: %.2f\n", measured, baseline,
                    rows[QString::fromLatin1(measured)].seconds / rows[QString::fromLatin1(baseline)].seconds);
    };
    ratio("software-update", "software-baseline");
    ratio("software-unreported", "software-baseline");
    ratio("map-download", "map-baseline");
    ratio("map-download", "map-ranged-baseline");
    ratio("map-qt-baseline", "map-baseline");
    ratio("map-check", "map-check-baseline");
    return 0;
}

}  // namespace bench
