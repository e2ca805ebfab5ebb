#include "idle_figure.h"

#include <QProcess>
#include <QThread>

#include <cstdio>
#include <stdexcept>

#include "paint_watch.h"
#include "process_usage.h"
#include "runner_environment.h"

namespace bench {

namespace {

constexpr int kSettleSeconds = 10;  // the start-up's downloads and first pass end within it
constexpr int kIdleSeconds = 60;

}  // namespace

void IdleFigure::run(const QString& display, const QString& serversFile) {
    const RunnerEnvironment environment(display, serversFile);
    PaintWatch watch(display);
    QProcess runner;
    runner.setProcessEnvironment(environment.environment());
    runner.setStandardOutputFile(QProcess::nullDevice());
    runner.setStandardErrorFile(QProcess::nullDevice());
    runner.start(QStringLiteral(QUENMAR_RUNNER));
    if (!watch.awaitFirstPaint(std::chrono::seconds(60)))
        throw std::runtime_error("the runner painted no window within 60 s");
    QThread::sleep(kSettleSeconds);
    const double before = ProcessUsage::cpuSeconds(runner.processId());
    QThread::sleep(kIdleSeconds);
    const double used = ProcessUsage::cpuSeconds(runner.processId()) - before;
    const double peak = ProcessUsage::peakMib(runner.processId());
    runner.kill();
    runner.waitForFinished(5000);
    std::printf(
        "idle (%d s without a device, from %d s after the first paint): %.3f CPU s, %.3f %% of one core, "
        "peak resident %.1f MiB\n",
        kIdleSeconds, kSettleSeconds, used, 100.0 * used / kIdleSeconds, peak);
    std::fflush(stdout);
}

}  // namespace bench
