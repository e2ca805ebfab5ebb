#include "idle_figure.h"

#include <QFile>
#include <QProcess>
#include <QThread>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "paint_watch.h"
#include "runner_environment.h"

namespace bench {

namespace {

constexpr int kSettleSeconds = 10;  // the start-up's downloads and first pass end within it
constexpr int kIdleSeconds = 60;

QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the runner ended while idle");
    return file.readAll();
}

// User and system time so far.
double cpuSeconds(qint64 pid) {
    const QByteArray stat = procFile(pid, "stat");
    // The fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

double peakMib(qint64 pid) {
    for (const QByteArray& line : procFile(pid, "status").split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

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
    const double before = cpuSeconds(runner.processId());
    QThread::sleep(kIdleSeconds);
    const double used = cpuSeconds(runner.processId()) - before;
    const double peak = peakMib(runner.processId());
    runner.kill();
    runner.waitForFinished(5000);
    std::printf(
        "idle (%d s without a device, from %d s after the first paint): %.3f CPU s, %.3f %% of one core, "
        "peak resident %.1f MiB\n",
        kIdleSeconds, kSettleSeconds, used, 100.0 * used / kIdleSeconds, peak);
    std::fflush(stdout);
}

}  // namespace bench
