// bench_product: the figures of the product beside their yardsticks.
//   bench_product [start] [idle] [idle-devices] [identification] [update-window] [slow-device]
// runs the figures named, all when none is.
// The runner starts on a display of its own (Xvfb) with a session bus of its own, against
// the simulator, with no device; idle-devices plugs in 1, then 40 Tavri B volumes without
// identity keys; update-window (which prints the loop-stall figure too) plugs in a Tavri B
// and updates its software through the window; slow-device runs the works that write
// to a device on a volume that writes 10 MB/s (as root; it says why when it cannot).
#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

#include "identification_figure.h"
#include "idle_figure.h"
#include "session_bus.h"
#include "sim/simulator.h"
#include "slow_device_figure.h"
#include "start_figure.h"
#include "update_window_figure.h"
#include "utils/log.h"
#include "virtual_display.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList wanted = QCoreApplication::arguments().mid(1);
    if (wanted.isEmpty())
        wanted = {QStringLiteral("start"),          QStringLiteral("idle"),          QStringLiteral("idle-devices"),
                  QStringLiteral("identification"), QStringLiteral("update-window"), QStringLiteral("slow-device")};
    try {
        QTemporaryDir folder;
        quenmar::log().onLog = nullptr;
        if (wanted.contains(QStringLiteral("identification")))
            bench::IdentificationFigure::run(folder.path());
        const bool update =
            wanted.contains(QStringLiteral("update-window")) || wanted.contains(QStringLiteral("loop-stall"));
        const bool idle = wanted.contains(QStringLiteral("idle")) || wanted.contains(QStringLiteral("idle-devices"));
        const bool slow = wanted.contains(QStringLiteral("slow-device"));
        if (wanted.contains(QStringLiteral("start")) || idle || update || slow) {
            const bench::VirtualDisplay display;
            const bench::SessionBus bus;
            if (wanted.contains(QStringLiteral("start")) || idle) {
                quenmar::sim::SimulatorOptions options;
                options.stateDir = folder.filePath(QStringLiteral("sim")).toStdString();
                quenmar::sim::Simulator simulator(std::move(options));
                const QString servers = QString::fromStdString(simulator.serversFile().string());
                if (wanted.contains(QStringLiteral("start")))
                    bench::StartFigure::run(display.name(), servers);
                if (wanted.contains(QStringLiteral("idle")))
                    bench::IdleFigure::run(display.name(), servers);
                if (wanted.contains(QStringLiteral("idle-devices"))) {
                    for (const int devices : {1, 40})
                        bench::IdleFigure::runWithKeylessDevices(display.name(), servers, devices);
                }
            }
            if (update)
                bench::UpdateWindowFigure::run(display.name());
            if (slow)
                bench::SlowDeviceFigure::run(display.name());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_product: %s\n", error.what());
        return 1;
    }
    return 0;
}
