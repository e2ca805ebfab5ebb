/*
 * Measures how long a device manager takes to identify 20 simulated volumes of mixed models. run
 * makes the volumes, points QUENMAR_VOLUMES_DIR at them and resets the native watcher. It then
 * runs 7 passes with standard output silenced. Each pass builds a new DeviceManager with the
 * Tavri, Drovo and Quadrel detectors and times one refresh on the watcher's drives. The sorted
 * times give the median, the per-volume time, the fastest and the slowest.
 */
#include "identification_figure.h"

#include <QDir>
#include <QElapsedTimer>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bridge/native_tavri_info.h"
#include "bridge/native_usb_detector.h"
#include "sim/volume_maker.h"
#include "updater/detectors/drovo_detector.h"
#include "updater/detectors/quadrel_detector.h"
#include "updater/detectors/tavri_detector.h"
#include "updater/devices/device_manager.h"

namespace bench {

namespace {

constexpr int kVolumes = 20;
constexpr int kPasses = 7;

void makeVolumes(const QString& root) {
    const char* models[] = {"tavriA", "tavriB", "tavriC", "tavriD", "tavriE", "tavriF",
                            "tavriG", "tavriH", "tavriJ", "drovo",  "quadrel"};
    const quenmar::sim::VolumeMaker maker;
    for (int i = 0; i < kVolumes; ++i) {
        quenmar::sim::VolumeOptions options;
        // Models cycle modulo 11, so volumes 0–8 and 11–19 cover tavriA to tavriJ twice each, 9 is
        // drovo and 10 is quadrel.
        options.model = models[i % std::size(models)];
        options.serial = 1000 + i;
        // Folders are named volume00 to volume19, with serials 1000 to 1019.
        maker.make(options,
                   QDir(root).filePath(QStringLiteral("volume%1").arg(i, 2, 10, QLatin1Char('0'))).toStdString());
    }
}

// Milliseconds of one pass.
double pass() {
    using namespace quenmar;
    DeviceManager manager;
    const auto tavriInfo = std::make_shared<NativeTavriInfo>();
    manager.tavriInfo = tavriInfo;
    manager.detectors = {std::make_shared<TavriDetector>(tavriInfo), std::make_shared<DrovoDetector>(),
                         std::make_shared<QuadrelDetector>()};
    NativeUsbDetector watcher;
    QElapsedTimer clock;
    clock.start();
    // Only the refresh is timed; building the manager and the watcher is not.
    manager.refresh(watcher.getDrives());
    const double milliseconds = clock.nsecsElapsed() / 1e6;
    // A pass that identifies any count other than 20 ends the run with an exception.
    if (manager.devices.value()->size() != std::size_t(kVolumes))
        throw std::runtime_error("identified " + std::to_string(manager.devices.value()->size()) + " of " +
                                 std::to_string(kVolumes) + " volumes");
    return milliseconds;
}

// The log lines go where the runner's go when started from the desktop: nowhere.
class QuietStandardOutput {
public:
    // Keeps a duplicate of standard output and flushes what is buffered, so earlier text still
    // reaches the real output before it points at /dev/null.
    QuietStandardOutput() : saved_(::dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietStandardOutput() {
        // Flushes the silenced lines into /dev/null before the saved descriptor is put back.
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

private:
    int saved_;
};

}  // namespace

void IdentificationFigure::run(const QString& folder) {
    const QString root = QDir(folder).filePath(QStringLiteral("volumes"));
    QDir().mkpath(root);
    makeVolumes(root);
    qputenv("QUENMAR_VOLUMES_DIR", root.toUtf8());
    // The reset comes after the variable is set and before any pass lists drives.
    quenmar::NativeUsbDetector::reset();
    std::vector<double> passes;
    {
        const QuietStandardOutput quiet;
        for (int i = 0; i < kPasses; ++i)
            passes.push_back(pass());
    }
    std::sort(passes.begin(), passes.end());
    // With 7 sorted passes this is index 3, the fourth fastest.
    const double median = passes[passes.size() / 2];
    std::printf(
        "identification of %d volumes of mixed models (median of %d passes): %.2f ms, %.3f ms per volume "
        "(fastest %.2f ms, slowest %.2f ms)\n",
        kVolumes, kPasses, median, median / kVolumes, passes.front(), passes.back());
    std::fflush(stdout);
}

}  // namespace bench
