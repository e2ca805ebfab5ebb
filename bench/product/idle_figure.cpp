/*
 * Measures the runner's CPU time and memory over a minute in which it is left alone. IdleRunner
 * starts the runner on the display with a RunnerEnvironment and waits up to 60 s for its first
 * paint. It kills the runner when it goes out of scope. run waits 10 s, then reads the figures
 * from ProcessUsage around a 60 s sleep. runWithKeylessDevices also plugs keyless Tavri B volumes
 * and waits 30 s. It checks the log for the device count before measuring.
 */
#include "idle_figure.h"

#include <QDir>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <stdexcept>

#include "log_watch.h"
#include "paint_watch.h"
#include "process_usage.h"
#include "runner_environment.h"
#include "sim/volume_maker.h"

namespace bench {

namespace {

constexpr int kSettleSeconds = 10;  // the start-up's downloads and first pass end within it
// A volume event starts 8 passes 2 s apart; all of them have started within it.
constexpr int kPassesSeconds = 30;
constexpr int kIdleSeconds = 60;

// The runner on the display, once it has painted its window; killed when it goes.
class IdleRunner {
public:
    IdleRunner(const QString& display, const QString& serversFile) : environment_(display, serversFile) {
        // The paint watch is made before the runner starts.
        PaintWatch watch(display);
        runner_.setProcessEnvironment(environment_.environment());
        runner_.setStandardOutputFile(QProcess::nullDevice());
        runner_.setStandardErrorFile(QProcess::nullDevice());
        runner_.start(QStringLiteral(QUENMAR_RUNNER));
        if (!watch.awaitFirstPaint(std::chrono::seconds(60)))
            throw std::runtime_error("the runner painted no window within 60 s");
    }
    ~IdleRunner() {
        // Killed outright, without a request to end first.
        runner_.kill();
        runner_.waitForFinished(5000);
    }
    IdleRunner(const IdleRunner&) = delete;
    IdleRunner& operator=(const IdleRunner&) = delete;

    const RunnerEnvironment& environment() const { return environment_; }
    qint64 pid() const { return runner_.processId(); }

private:
    RunnerEnvironment environment_;
    QProcess runner_;
};

struct IdleMinute {
    double cpuSeconds;
    double residentStartMib;
    double residentEndMib;
    double peakMib;
};

IdleMinute measureMinute(qint64 pid) {
    // CPU time is read before and after the sleep, so only the minute's use counts.
    const double before = ProcessUsage::cpuSeconds(pid);
    const double residentStart = ProcessUsage::residentMib(pid);
    // The bench sleeps for the whole minute; it does nothing to the runner meanwhile.
    QThread::sleep(kIdleSeconds);
    return {ProcessUsage::cpuSeconds(pid) - before, residentStart, ProcessUsage::residentMib(pid),
            ProcessUsage::peakMib(pid)};
}

// Made beside the volume root and moved in whole, as a volume is mounted.
void plugKeyless(const RunnerEnvironment& environment, int devices) {
    const quenmar::sim::VolumeMaker maker;
    // Volumes are built in a "staging" folder beside the volume root, then renamed into it, so
    // each one appears whole.
    QDir staging(environment.volumes());
    staging.cdUp();
    for (int i = 0; i < devices; ++i) {
        quenmar::sim::VolumeOptions options;
        options.model = "tavriB";
        // Serials 100, 101, … keep the volumes distinct.
        options.serial = 100 + i;
        // Without identity keys, as runWithKeylessDevices needs.
        options.identity = false;
        const QString name = QStringLiteral("keyless%1").arg(i, 2, 10, QLatin1Char('0'));
        maker.make(options, staging.filePath(QStringLiteral("staging/") + name).toStdString());
        if (!QDir().rename(staging.filePath(QStringLiteral("staging/") + name),
                           QDir(environment.volumes()).filePath(name)))
            throw std::runtime_error("cannot plug a volume in");
    }
}

}  // namespace

void IdleFigure::run(const QString& display, const QString& serversFile) {
    const IdleRunner runner(display, serversFile);
    QThread::sleep(kSettleSeconds);
    const IdleMinute minute = measureMinute(runner.pid());
    std::printf(
        "idle (%d s without a device, from %d s after the first paint): %.3f CPU s, %.3f %% of one core, "
        "peak resident %.1f MiB\n",
        kIdleSeconds, kSettleSeconds, minute.cpuSeconds, 100.0 * minute.cpuSeconds / kIdleSeconds, minute.peakMib);
    std::fflush(stdout);
}

void IdleFigure::runWithKeylessDevices(const QString& display, const QString& serversFile, int devices) {
    const IdleRunner runner(display, serversFile);
    QThread::sleep(kSettleSeconds);
    plugKeyless(runner.environment(), devices);
    QThread::sleep(kPassesSeconds);
    LogWatch log(runner.environment().logFile());
    // With 40 devices, the log must hold "📱 Found 40 devices" followed by a newline.
    if (!log.has(QStringLiteral("📱 Found %1 devices\n").arg(devices).toUtf8()))
        throw std::runtime_error("the runner did not list the " + std::to_string(devices) + " devices");
    const IdleMinute minute = measureMinute(runner.pid());
    std::printf(
        "idle-devices (%d s with %d keyless Tavri B plugged, from %d s after plugging): %.3f CPU s, %.3f %% of one "
        "core, resident %.1f MiB at the start and %.1f MiB at the end\n",
        kIdleSeconds, devices, kPassesSeconds, minute.cpuSeconds, 100.0 * minute.cpuSeconds / kIdleSeconds,
        minute.residentStartMib, minute.residentEndMib);
    std::fflush(stdout);
}

}  // namespace bench
