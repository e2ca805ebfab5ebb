/*
 * Times the runner from exec to the first painting of its page, five starts, each in a fresh
 * RunnerEnvironment, then times a bare Qt window program five times at the width and height the
 * runner's last start painted. It prints both medians and their ratio. Each start is timed by
 * timedStart, which watches the display for the first paint and then kills the program, so no two
 * programs run at once.
 */
#include "start_figure.h"

#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "paint_watch.h"
#include "runner_environment.h"

namespace bench {

namespace {

constexpr int kStarts = 5;

struct Start {
    double seconds;
    int width;
    int height;
};

void stop(QProcess& program) {
    program.kill();
    program.waitForFinished(5000);
}

// The watch exists before the program starts, and the clock runs from just before start to the
// paint the watch reports, so loading and the first drawing both count. The program is killed
// whether or not it painted.
Start timedStart(const QString& display, const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment, PaintWatch::Drawing wanted) {
    PaintWatch watch(display);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto started = std::chrono::steady_clock::now();
    process.start(program, arguments);
    const auto paint = watch.awaitFirstPaint(std::chrono::seconds(60), wanted);
    stop(process);
    if (!paint)
        throw std::runtime_error(program.toStdString() + " painted no window within 60 s");
    return {std::chrono::duration<double>(paint->at - started).count(), paint->width, paint->height};
}

// Sorts its own copy and takes the middle element: with kStarts 5, index 2, the third of five. For
// an even count it takes the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

void StartFigure::run(const QString& display, const QString& serversFile) {
    std::vector<double> runner;
    std::vector<double> bare;
    Start last{};
    for (int i = 0; i < kStarts; ++i) {
        const RunnerEnvironment environment(display, serversFile);
        // Its page, not the empty frame the window shows while the start-up runs.
        last = timedStart(display, QStringLiteral(QUENMAR_RUNNER), {}, environment.environment(),
                          PaintWatch::Drawing::content);
        runner.push_back(last.seconds);
    }
    // One environment serves all five bare starts; the bare program only gets the size the runner
    // painted last.
    const RunnerEnvironment environment(display, serversFile);
    for (int i = 0; i < kStarts; ++i) {
        bare.push_back(timedStart(display, QStringLiteral(BARE_WINDOW),
                                  {QString::number(last.width), QString::number(last.height)},
                                  environment.environment(), PaintWatch::Drawing::any)
                           .seconds);
    }
    std::printf(
        "start (exec to the first painted page, median of %d, %dx%d): runner %.3f s, bare Qt window %.3f s, "
        "ratio %.2f\n",
        kStarts, last.width, last.height, median(runner), median(bare), median(runner) / median(bare));
    std::fflush(stdout);
}

}  // namespace bench
