/*
 * Builds served files and a simulator in a temporary folder and prints one table with the
 * simulator serving the files, then a second with nginx serving them when NginxServer::start
 * yields a server. Each table first times bench_downloads' update without a window, then the
 * update through the runner twice: with a screen reader, whose find gives the UPDATE button's
 * centre, then without, clicking that same point. Each run in the window plugs a simulated volume
 * in, waits for the runner's log to report the current version, clicks UPDATE and times up to
 * "Copying done", while WindowPing keeps the longest stall.
 */
#include "update_window_figure.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "log_watch.h"
#include "nginx_server.h"
#include "paint_watch.h"
#include "pointer_click.h"
#include "process_usage.h"
#include "runner_environment.h"
#include "screen_reader.h"
#include "served_files.h"
#include "sim/simulator.h"
#include "sim/volume_maker.h"
#include "window_ping.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Where the update's files come from.
struct Target {
    QString name;
    QString serversFile;
};

// Per run in the window: wall seconds from the press, the runner's CPU seconds over the same span,
// the longest ping wait in milliseconds, and the count from the screen reader, left 0 without one.
struct Outcome {
    double seconds = 0;
    double cpuSeconds = 0;
    double stallMs = 0;
    int heard = 0;
};

// bench_downloads' software-update in a process of its own: the seconds from the
// press to "Copying done" of the update without a window.
double withoutWindow(const QString& serversFile, const QString& work) {
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QStringLiteral(BENCH_DOWNLOADS),
                {QStringLiteral("--scenario"), QStringLiteral("software-update"), QStringLiteral("--servers"),
                 serversFile, QStringLiteral("--work"), work});
    QByteArray line;
    // Skips every line before the result; each wait for more output may last up to 600 s.
    while (!line.startsWith("done ")) {
        while (!child.canReadLine())
            if (!child.waitForReadyRead(600000))
                throw std::runtime_error("bench_downloads software-update ended without a result");
        line = child.readLine();
    }
    // Its status reports go on until its input closes.
    child.closeWriteChannel();
    child.waitForFinished(60000);
    // For a line "done ... seconds=12.5 ...", indexOf finds "seconds=", adding 8 skips its eight
    // characters, and the text up to the next space, "12.5", is read.
    return line.mid(line.indexOf("seconds=") + 8).split(' ').value(0).toDouble();
}

// One update through the window. With a screen reader the runner starts with the
// accessibility bridge on, and the UPDATE button is found where it shows; without,
// the button is clicked where the screen reader found it before.
Outcome throughWindow(const QString& display, const Target& target, const quenmar::sim::MakerContent& content,
                      ScreenReader* reader, std::optional<QPoint>& button) {
    const RunnerEnvironment place(display, target.serversFile);
    QProcessEnvironment environment = place.environment();
    if (reader)
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    PaintWatch watch(display);
    QProcess runner;
    runner.setProcessEnvironment(environment);
    runner.setStandardOutputFile(QProcess::nullDevice());
    runner.setStandardErrorFile(QProcess::nullDevice());
    runner.start(QStringLiteral(QUENMAR_RUNNER));
    const auto paint = watch.awaitFirstPaint(60s);
    if (!paint)
        throw std::runtime_error("the runner painted no window within 60 s");

    // A Tavri B with its cloud identity, so that every step is reported; made aside
    // and moved in whole, as a volume appears.
    quenmar::sim::VolumeOptions tavri;
    tavri.model = "tavriB";
    tavri.serial = 4711;
    // Made in the parent of the volumes folder, so one rename moves the finished volume in and it
    // appears whole rather than file by file.
    const QString made = QFileInfo(place.volumes()).dir().filePath(QStringLiteral("tavri"));
    quenmar::sim::VolumeMaker(content).make(tavri, made.toStdString());
    if (!QDir().rename(made, QDir(place.volumes()).filePath(QStringLiteral("tavri"))))
        throw std::runtime_error("cannot plug the volume in");

    LogWatch log(place.logFile());
    WindowPing ping(display, paint->window);
    // The ping runs while waiting, so the runner is already answering pings before the click.
    ping.runUntil([&] { return log.has("Found current version"); }, 60s, "the runner found no software update");
    if (reader) {
        ping.runUntil(
            [&] {
                // Looked up on every pass, so the position kept is the one shown last.
                const std::optional<QRect> shown = reader->bus().find(QStringLiteral("Firmware/UPDATE"));
                if (shown)
                    button = shown->center();
                return shown.has_value();
            },
            60s, "the screen reader found no UPDATE button");
        // Its value here is dropped; only the call after the update is kept in outcome.heard.
        reader->heard();
    }
    if (!button)
        throw std::runtime_error("nobody said where the UPDATE button is");

    // Clicked again when the row had not shown its button yet.
    Outcome outcome;
    Clock::time_point pressed;
    // Up to eleven clicks, clicks 0 to 10, each followed by up to 2 s of pinging in 2 ms steps
    // while watching for "Updating software".
    for (int click = 0;; ++click) {
        // Drops the stalls seen before this press, so stallMs covers only the update.
        ping.takeLongest();
        pressed = Clock::now();
        // Starts negative and adds the reading after "Copying done", leaving the CPU seconds
        // between them.
        outcome.cpuSeconds = -ProcessUsage::cpuSeconds(runner.processId());
        clickAt(display, *button);
        const auto deadline = Clock::now() + 2s;
        while (!log.has("Updating software") && Clock::now() < deadline)
            ping.run(2ms);
        if (log.has("Updating software"))
            break;
        if (click == 10)
            throw std::runtime_error("the clicks on UPDATE started no update");
    }
    ping.runUntil([&] { return log.has("Copying done"); }, 600s, "the update did not end in \"Copying done\"");
    // Measured from the last click, the one that started the update.
    outcome.seconds = std::chrono::duration<double>(Clock::now() - pressed).count();
    outcome.cpuSeconds += ProcessUsage::cpuSeconds(runner.processId());
    outcome.stallMs = ping.takeLongest().count();
    if (reader)
        outcome.heard = reader->heard();
    runner.kill();
    runner.waitForFinished(5000);
    return outcome;
}

void runTable(const QString& display, const Target& target, const quenmar::sim::MakerContent& content,
              const QString& work) {
    const double windowless = withoutWindow(target.serversFile, work);
    std::optional<QPoint> button;
    // The block ends the screen reader before the run without it starts.
    Outcome accessible;
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        ScreenReader reader(environment);
        accessible = throughWindow(display, target, content, &reader, button);
    }
    // Reuses the point the screen reader found; throughWindow throws if the earlier run never set
    // it.
    const Outcome plain = throughWindow(display, target, content, nullptr, button);

    std::printf("\nupdate-window (64 MiB software update, press to \"Copying done\"; files served by %s)\n",
                qPrintable(target.name));
    std::printf("  %-44s %7.3f s\n", "without a window (software-update)", windowless);
    // The ratio is against the windowless time: 6.0 s through the window against 5.0 s without
    // gives 1.20.
    std::printf("  %-44s %7.3f s  %6.3f CPU s  ratio %.2f\n", "through the window", plain.seconds, plain.cpuSeconds,
                plain.seconds / windowless);
    std::printf("  %-44s %7.3f s  %6.3f CPU s  ratio %.2f  (%d events heard)\n",
                "through the window, accessibility bridge on", accessible.seconds, accessible.cpuSeconds,
                accessible.seconds / windowless, accessible.heard);
    std::printf(
        "loop-stall (longest wait for the window's answer during that update, end of the copy included): "
        "%.1f ms, with the accessibility bridge %.1f ms\n",
        plain.stallMs, accessible.stallMs);
    std::fflush(stdout);
}

}  // namespace

void UpdateWindowFigure::run(const QString& display) {
    // Declared first, so it is removed last, after nginx, the simulator and the served files have
    // ended.
    QTemporaryDir folder;
    const ServedFiles files(folder.filePath(QStringLiteral("www")), false);
    quenmar::sim::SimulatorOptions options;
    options.stateDir = folder.filePath(QStringLiteral("sim")).toStdString();
    options.content = files.content();
    quenmar::sim::Simulator simulator(std::move(options));
    const quenmar::sim::MakerContent content = files.content();
    const QString work = folder.filePath(QStringLiteral("work"));
    QDir().mkpath(work);

    runTable(display, {QStringLiteral("the simulator"), QString::fromStdString(simulator.serversFile().string())},
             content, work);
    const auto nginx =
        NginxServer::start(files.root(), folder.filePath(QStringLiteral("nginx")),
                           simulator.serverIdentity()->certificatePem(), simulator.serverIdentity()->keyPem());
    // Without nginx only the simulator's table is printed.
    if (nginx)
        runTable(display,
                 {QStringLiteral("nginx"), ServedFiles::serversFileWithDownloads(
                                               simulator, nginx->url(), folder.filePath(QStringLiteral("nginx.json")))},
                 content, work);
}

}  // namespace bench
