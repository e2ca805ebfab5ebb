#include "slow_device_figure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "accessibility_bus.h"
#include "log_watch.h"
#include "paint_watch.h"
#include "pointer_click.h"
#include "runner_environment.h"
#include "sim/device_identity.h"
#include "sim/maker_paths.h"
#include "sim/simulator.h"
#include "sim/volume_maker.h"
#include "slow_volume.h"
#include "updater/updaters/cloud_notam_updater.h"
#include "window_ping.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kMiB = std::size_t(1) << 20;
constexpr int kSerial = 4711;
constexpr int kCollections = 63;
constexpr std::size_t kCollectionBytes = std::size_t(8.7 * double(kMiB)) / kCollections;
const std::string kAirspace = "alps_2031-06-01.cub";

// A waypoint file of about size bytes.
std::string waypoints(int collection, std::size_t size) {
    std::string text = "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n";
    for (int row = 1; text.size() < size; ++row) {
        text += "\"Point " + std::to_string(collection) + "-" + std::to_string(row) + "\",P" + std::to_string(row) +
                ",,4612.000N,00730.000E," + std::to_string(400 + row % 2000) + "m,1,,,,\r\n";
    }
    return text;
}

// What the works fetch: installers of 64 and 16 MiB for the restore, one airspace file
// of 4 MiB; then, for the device, paired with the account: 63 waypoint collections of
// 8.7 MiB in all, a NOTAM file of 4 MiB and a chosen map of 40 MiB.
quenmar::sim::MakerContent makerContent() {
    quenmar::sim::MakerContent content = quenmar::sim::MakerContent::defaults();
    content.downloads[std::string(quenmar::sim::MakerPaths::tavriInstaller)].size = 64 * kMiB;
    content.downloads[std::string(quenmar::sim::MakerPaths::tavriShellInstaller)].size = 16 * kMiB;
    content.tavriAirspaces = {kAirspace};
    content.airspaceFiles[kAirspace].size = 4 * kMiB;
    return content;
}

void publishCloud(quenmar::sim::Simulator& simulator) {
    simulator.state().cloud().update([](quenmar::sim::CloudContent& cloud) {
        quenmar::sim::CloudAccount& account = cloud.accounts.front();
        account.collections.clear();
        for (int i = 1; i <= kCollections; ++i) {
            const std::string id = "field-" + std::to_string(i);
            account.collections.push_back({"col-" + id,
                                           "Field " + std::to_string(i) + ".cup",
                                           "waypoint",
                                           "2021-03-01T10:00:00.000Z",
                                           "2021-06-01T12:30:00.000Z",
                                           {{"file-" + id, "files/file-" + id + "/" + id + ".cup",
                                             "application/vnd.waypoint.cup", waypoints(i, kCollectionBytes)}}});
        }
        cloud.maps.front().file.size = 40 * kMiB;
        cloud.notamUsers.front().file.size = 4 * kMiB;
        auto device =
            quenmar::sim::CloudDevice::paired(quenmar::sim::DeviceIdentity::keyFor("tavriB", kSerial), account.id);
        device.selectedMaps = {cloud.maps.front().key};
        cloud.devices.push_back(std::move(device));
    });
}

// A Tavri B with its cloud identity, older airspace and airports, and no flights.
void makeTavri(const quenmar::sim::MakerContent& content, const QString& root) {
    quenmar::sim::VolumeOptions tavri;
    tavri.model = "tavriB";
    tavri.serial = kSerial;
    tavri.airports = quenmar::sim::VolumeOptions::Airports::Old;
    tavri.airspaces = quenmar::sim::VolumeOptions::Airspaces::Old;
    tavri.flights = 0;
    quenmar::sim::VolumeMaker(content).make(tavri, root.toStdString());
}

struct Work {
    QString name;
    double seconds = 0;
    double longestMs = 0;
};

// The runner with the slow volume, and what the bench does to them.
class Session {
public:
    Session(const QString& display, const QString& serversFile, const SlowVolume& volume,
            const AccessibilityBus& controls, const QString& folder)
        : display_(display),
          volume_(volume),
          controls_(controls),
          mountPoint_(QDir(folder).filePath(QStringLiteral("TAVRI"))),
          place_(display, serversFile),
          log_(place_.logFile()) {
        QDir().mkpath(mountPoint_);
        const QString removable = QDir(folder).filePath(QStringLiteral("removable"));
        QFile marker(removable);
        if (!marker.open(QIODevice::WriteOnly) || marker.write("1\n") != 2)
            throw std::runtime_error("cannot write " + removable.toStdString());
        marker.close();
        QProcessEnvironment environment = place_.environment();
        environment.remove(QStringLiteral("QUENMAR_VOLUMES_DIR"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        PaintWatch watch(display);
        runner_.setProcessEnvironment(environment);
        runner_.setStandardOutputFile(QProcess::nullDevice());
        runner_.setStandardErrorFile(QProcess::nullDevice());
        // In a mount namespace of its own, where "1" lies over the loop device's
        // "removable" in sysfs, so that the Linux back end takes it for a USB stick; the
        // volume is mounted there only, so that the runner's eject is the real unmount.
        // It ends with this process.
        runner_.start(
            QStringLiteral("unshare"),
            {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
             QStringLiteral("setpriv"), QStringLiteral("--pdeathsig"), QStringLiteral("TERM"), QStringLiteral("--"),
             QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("mount --bind \"$1\" \"$2\" && exec \"$3\""),
             QStringLiteral("sh"), removable, QStringLiteral("/sys/dev/block/%1/removable").arg(volume.number()),
             QStringLiteral(QUENMAR_RUNNER)});
        const auto paint = watch.awaitFirstPaint(60s);
        if (!paint)
            throw std::runtime_error("the runner painted no window within 60 s");
        ping_ = std::make_unique<WindowPing>(display, paint->window);
    }

    ~Session() {
        ping_.reset();
        runner_.kill();
        runner_.waitForFinished(5000);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QString& mountPoint() const { return mountPoint_; }
    LogWatch& log() { return log_; }

    // Mounts the volume where the runner sees it, as a stick is plugged in.
    void plug() {
        const int mounted = QProcess::execute(
            QStringLiteral("nsenter"),
            {QStringLiteral("--target"), QString::number(runner_.processId()), QStringLiteral("--mount"),
             QStringLiteral("--"), QStringLiteral("mount"), volume_.device(), mountPoint_});
        if (mounted != 0)
            throw std::runtime_error("cannot mount " + volume_.device().toStdString() + " for the runner");
    }

    // A path on the volume as this process reaches it: through the runner's root.
    QString onVolume(const QString& path) const {
        return QStringLiteral("/proc/%1/root%2/%3").arg(runner_.processId()).arg(mountPoint_, path);
    }

    // Writes back what the volume still holds in memory, so that the next work pays
    // for its own writes only.
    void settle() const {
        const int folder = ::open(onVolume({}).toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool written = folder >= 0 && ::syncfs(folder) == 0;
        if (folder >= 0)
            ::close(folder);
        if (!written)
            throw std::runtime_error("cannot write the volume back");
    }

    // Pings until condition holds.
    void await(const std::function<bool()>& condition, const char* what) { ping_->runUntil(condition, 600s, what); }

    // Where the control at path is, once it shows.
    QPoint button(const QString& path) const { return controls_.findShown(path).center(); }

    // Clicks at button, and pings until ended holds: the seconds from the click and the
    // longest wait for the window meanwhile. started, unless empty, is what the runner
    // logs when the click has started the work.
    Work measure(const QString& name, QPoint button, const QByteArray& started, const std::function<bool()>& ended) {
        ping_->takeLongest();
        const auto clicked = Clock::now();
        clickAt(display_, button);
        const std::string unstarted = "the click for " + name.toStdString() + " started nothing";
        if (!started.isEmpty())
            ping_->runUntil([&] { return log_.has(started); }, 60s, unstarted.c_str());
        const std::string unended = name.toStdString() + " did not end";
        ping_->runUntil(ended, 600s, unended.c_str());
        return {name, std::chrono::duration<double>(Clock::now() - clicked).count(), ping_->takeLongest().count()};
    }

private:
    QString display_;
    const SlowVolume& volume_;
    const AccessibilityBus& controls_;
    QString mountPoint_;
    RunnerEnvironment place_;
    LogWatch log_;
    QProcess runner_;
    std::unique_ptr<WindowPing> ping_;
};

std::vector<Work> measureWorks(Session& session, const SlowVolume& volume, const AccessibilityBus& controls) {
    std::vector<Work> works;
    const auto logged = [&session](const char* text) { return [&session, text] { return session.log().has(text); }; };
    session.plug();
    // Once every row has looked at the device: the analyses and the sign-in after the
    // plug would be counted as the first work's.
    for (const char* row : {"Airspace", "Airports", "Waypoints", "NOTAM", "Kivara maps"})
        session.button(QLatin1String(row) + QStringLiteral("/UPDATE"));
    // Each work alone: a write-back of the one before would be counted as its own.
    session.settle();
    works.push_back(session.measure(QStringLiteral("airspace (one file of 4 MiB)"),
                                    session.button(QStringLiteral("Airspace/UPDATE")), "Updating airspace for",
                                    logged("Update of airspace done")));
    session.settle();
    works.push_back(session.measure(QStringLiteral("airports"), session.button(QStringLiteral("Airports/UPDATE")),
                                    "Updating airport for", logged("Update of airport done")));
    session.settle();
    works.push_back(session.measure(QStringLiteral("collections (63 files, 8.7 MiB)"),
                                    session.button(QStringLiteral("Waypoints/UPDATE")), "Updating download for",
                                    logged("Update of download done")));
    session.settle();
    const QString notamRecord =
        session.onVolume(quenmar::CloudNotamUpdater::_notamsPath(quenmar::CloudNotamUpdater::recordFile));
    works.push_back(session.measure(QStringLiteral("NOTAM (a file of 4 MiB)"),
                                    session.button(QStringLiteral("NOTAM/UPDATE")), "Updating notam for",
                                    [&] { return QFileInfo::exists(notamRecord); }));
    session.settle();
    // Found before the map: the eject follows it at once.
    const QPoint eject = session.button(QStringLiteral("EJECT"));
    works.push_back(session.measure(QStringLiteral("map (40 MiB)"),
                                    session.button(QStringLiteral("Kivara maps/UPDATE")), "Updating maps for",
                                    logged("Update of maps done")));
    // Right after the map: what the map left unwritten is the eject's to wait for. Its
    // end is the device let go: the mount goes from the table before the unmount has
    // written the volume back.
    works.push_back(
        session.measure(QStringLiteral("eject right after the map"), eject, {}, [&] { return volume.isFree(); }));

    // The restore, onto the same volume plugged in again.
    const QByteArray identified = "identified as Tavri B with serial " + QByteArray::number(kSerial);
    session.plug();
    session.await([&] { return session.log().count(identified) == 2; },
                  "the volume plugged in again was not identified");
    controls.press(QStringLiteral("Menu"));
    controls.press(QStringLiteral("Restore software"));
    controls.press(QStringLiteral("Continue"));
    controls.press(QStringLiteral("Gliding"));
    controls.press(QStringLiteral("Continue"));
    controls.choose(QStringLiteral("Select device model"), QStringLiteral("Tavri B"));
    controls.press(QStringLiteral("Continue"));
    controls.choose(QStringLiteral("Select device volume"), session.mountPoint());
    session.settle();
    const QByteArray restored = "Restore of " + session.mountPoint().toLocal8Bit() + " done";
    works.push_back(session.measure(QStringLiteral("restore (installers of 64 and 16 MiB)"),
                                    session.button(QStringLiteral("Continue")), "Restoring Tavri B on",
                                    [&] { return session.log().has(restored); }));
    return works;
}

}  // namespace

void SlowDeviceFigure::run(const QString& display) {
    QTemporaryDir folder;
    quenmar::sim::SimulatorOptions options;
    options.stateDir = folder.filePath(QStringLiteral("sim")).toStdString();
    options.content = makerContent();
    quenmar::sim::Simulator simulator(std::move(options));
    publishCloud(simulator);
    const QString files = folder.filePath(QStringLiteral("tavri"));
    makeTavri(*simulator.state().content(), files);

    QString skipped;
    const std::unique_ptr<SlowVolume> volume =
        SlowVolume::make(folder.filePath(QStringLiteral("volume.img")), files, skipped);
    if (!volume) {
        std::printf("\nslow-device: skipped, this machine cannot make a volume that writes 10 MB/s (%s)\n",
                    qPrintable(skipped));
        std::fflush(stdout);
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    const AccessibilityBus controls(environment);
    std::vector<Work> works;
    {
        Session session(display, QString::fromStdString(simulator.serversFile().string()), *volume, controls,
                        folder.path());
        works = measureWorks(session, *volume, controls);
    }

    std::printf(
        "\nslow-device (a volume that writes 10 MB/s: ext4 on %s, its writes held to 10 MiB/s by the block I/O "
        "controller; the runner under Xvfb, files from the simulator; from the click to the end)\n",
        qPrintable(volume->device()));
    double longest = 0;
    for (const Work& work : works) {
        std::printf("  %-40s %8.3f s   longest wait for the window %8.1f ms\n", qPrintable(work.name), work.seconds,
                    work.longestMs);
        longest = std::max(longest, work.longestMs);
    }
    std::printf("loop-stall on the slow device (the longest of these waits): %.1f ms\n", longest);
    std::fflush(stdout);
}

}  // namespace bench
