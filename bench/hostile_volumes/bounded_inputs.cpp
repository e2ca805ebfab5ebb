/*
 * Measures how the updaters and the news feed cope with oversized served inputs and archives whose
 * headers overstate their sizes. Each case sets replies on the simulator, then times one run on
 * the event loop and prints its seconds, its longest hold of the loop and its memory peak.
 * runBoundedInputs starts this program once per case with --served and an index, and
 * runBoundedInput runs that one case in the child, so each peak belongs to a single case. Bench
 * builds the simulator, makes its servers file the current configuration, registers a cloud
 * singleton and the two updaters, and makes fresh volumes from the simulator's content on demand.
 */
#include "bounded_inputs.h"

#include "process_memory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <cstdio>
#include <functional>
#include <random>

#include "cloud/cloud.h"
#include "cloud/cloud_server_config.h"
#include "sim/airport_archive.h"
#include "sim/maker_paths.h"
#include "sim/simulator.h"
#include "sim/volume_maker.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/rss_manager.h"
#include "updater/updaters/airport_updater.h"
#include "updater/updaters/airspace_update.h"
#include "updater/updaters/airspace_updater.h"
#include "utils/injector.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/server_config.h"

namespace bench {

namespace {

using namespace quenmar;
namespace sim = quenmar::sim;

// Runs work on the loop to its end, with a timer that keeps the longest gap between its ticks.
struct Figure {
    double seconds = 0;
    qint64 longestHoldMs = 0;
};
// Spawns the work, then spins the loop until the wrapper sets done. The flag is set on success and
// on throw alike, so a failing task still ends the spin, and the rethrow leaves the error to
// spawn.
Figure onLoop(QCoro::Task<> work) {
    bool done = false;
    toolkit::spawn([](QCoro::Task<> inner, bool& finished) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            finished = true;
            throw;
        }
        finished = true;
    }(std::move(work), done));
    constexpr int tickMs = 5;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    // Each tick notes how late it came beyond its 5 ms interval: a tick arriving 47 ms after the
    // previous one makes 42 ms the candidate.
    QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart() - tickMs); });
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticks.start(tickMs);
    // WaitForMoreEvents blocks instead of spinning, and the running 5 ms timer keeps waking it.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return {double(clock.nsecsElapsed()) / 1e9, longest};
}

QByteArray zipOf(const std::vector<sim::ArchiveEntry>& entries) {
    return QByteArray::fromStdString(sim::AirportArchive::zip(entries));
}

// Each entry's declared size set to size, in both of its headers.
QByteArray declaring(QByteArray archive, quint32 size) {
    // Local file headers keep the uncompressed size at offset 22 and central directory entries at
    // offset 24, so both are overwritten. The search resumes 4 bytes past each signature found.
    for (const auto& [signature, at] : {std::pair{"PK\x03\x04", 22}, std::pair{"PK\x01\x02", 24}})
        for (qsizetype found = 0; (found = archive.indexOf(signature, found)) >= 0; found += 4)
            qToLittleEndian(size, archive.data() + found + at);
    return archive;
}

// The same seed gives the same bytes, so each file differs from the others and a rerun serves the
// same archive.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(random());
    return bytes;
}

class Bench {
public:
    // The simulator's servers file is applied over the built-in configuration and made current
    // before the cloud and updaters are set up. A file that fails to open or apply throws.
    explicit Bench(const char* name) : name_(name), simulator_(options()) {
        ServerConfig config = ServerConfig::builtIn();
        QFile file(QString::fromStdString(simulator_.serversFile().string()));
        if (!file.open(QIODevice::ReadOnly) || !config.applyJson(file.readAll()))
            throw std::runtime_error("the simulator's servers.json does not read");
        ServerConfig::setCurrent(config);
        // The cloud takes the status reports; it holds its configuration by reference.
        cloudConfig_ = std::make_unique<CloudServerConfig>(QStringLiteral("release"), config);
        Injector::addSingleton(std::make_shared<Cloud>(*cloudConfig_));
        manager_.registerUpdater(airports_);
        manager_.registerUpdater(airspace_);
    }

    // The third column is the high-water mark after resetPeak, minus the resident size read before
    // the run, in MiB. For example, 204,800 KiB before and 466,944 KiB at peak print 256.0; the
    // fourth column gives the high-water mark as it stands.
    void row(const std::function<QCoro::Task<>()>& work) {
        resetPeak();
        const long before = statusKib("VmRSS:");
        const Figure figure = onLoop(work());
        std::printf("%-36s %9.3f %12lld %10.1f %10.1f\n", name_, figure.seconds,
                    static_cast<long long>(figure.longestHoldMs), double(statusKib("VmHWM:") - before) / 1024.0,
                    double(statusKib("VmHWM:")) / 1024.0);
        std::fflush(stdout);
    }

    std::shared_ptr<Device> volume(const char* model) {
        sim::VolumeOptions options;
        options.model = model;
        options.serial = 4711;
        // Each call makes a new volumeN folder, so cases that make more than one volume never
        // share one. Any model other than drovo is created as tavriB, and serial 4711 goes to both
        // the maker and Device::create.
        const QString root = folder_.filePath(QStringLiteral("volume%1").arg(++volumes_));
        sim::VolumeMaker(*simulator_.state().content()).make(options, root.toStdString());
        return Device::create(model == std::string("drovo") ? DeviceType::drovo : DeviceType::tavriB, root,
                              QStringLiteral("4711"));
    }

    void publishArchive(const QByteArray& archive) {
        auto& state = simulator_.state();
        state.setReply("cache", std::string(sim::MakerPaths::airportArchive),
                       sim::Reply::file(archive.toStdString(), "application/zip"));
        // The digest is worked out from the very bytes served as the archive, so the two served
        // replies agree.
        const QByteArray digest = QCryptographicHash::hash(archive, QCryptographicHash::Md5).toHex();
        state.setReply("cache", std::string(sim::MakerPaths::airportDigest), sim::Reply::text(digest.toStdString()));
    }

    // Refresh, analysis and update of a fresh Tavri volume, to the end of its run: done,
    // failed or refused.
    QCoro::Task<> updateAirports() {
        co_await airports_->refresh();
        const auto device = volume("tavriB");
        co_await airports_->analyse(device);
        // Errors reported during the update are dropped. The catch swallows any exception, so the
        // handler is reset below in every case.
        toolkit::setErrorHandler([](const QString&, const QString&) {});
        try {
            co_await airports_->update(device);
            // The manager can still count work in progress on the device after update returns, so
            // turns are yielded until it ends; these turns are part of the measured run.
            while (manager_.updatesInProgress(*device))
                co_await toolkit::nextTurn();
        } catch (...) {
        }
        toolkit::setErrorHandler(nullptr);
    }

    QCoro::Task<> refreshAirspace() { co_await airspace_->refresh(); }
    // A device's digest is worked out only against a published one.
    QCoro::Task<> refreshAirports() { co_await airports_->refresh(); }
    QCoro::Task<> analyseAirspace() { co_await airspace_->analyse(volume("tavriB")); }

    QCoro::Task<> legacyArchiveDigest(qint64 size) {
        const auto device = volume("tavriB");
        QFile legacy(AirportUpdater::_airportPath(*device, QStringLiteral("airports.zip")));
        QDir().mkpath(AirportUpdater::_airportPath(*device));
        // resize extends the new file to size with zeros, so the analysis below is what reads the
        // whole of it. If the open fails, no file is written and the analysis still runs.
        if (legacy.open(QIODevice::WriteOnly))
            legacy.resize(size);
        legacy.close();
        co_await airports_->analyse(device);
    }

    sim::State& state() { return simulator_.state(); }

private:
    // Runs while simulator_ is being built and reads folder_, which is why folder_ must stay
    // declared before simulator_.
    sim::SimulatorOptions options() {
        sim::SimulatorOptions options;
        options.stateDir = folder_.filePath(QStringLiteral("sim")).toStdString();
        return options;
    }

    const char* name_;
    QTemporaryDir folder_;
    sim::Simulator simulator_;
    std::unique_ptr<CloudServerConfig> cloudConfig_;
    DeviceManager manager_;
    std::shared_ptr<AirportUpdater> airports_ = std::make_shared<AirportUpdater>();
    std::shared_ptr<AirspaceUpdater> airspace_ = std::make_shared<AirspaceUpdater>();
    int volumes_ = 0;
};

using Case = std::pair<const char*, std::function<void(Bench&)>>;

std::vector<Case> cases() {
    constexpr qsizetype documentCap = 16 << 20;
    // Lines such as area0_2021-01-01.cub are appended while 40 more bytes still fit under 10 MiB,
    // so the list ends just short of it.
    const auto airspaceList = [](Bench& bench) {
        std::string list;
        // The list's cap: 10 MiB.
        for (int i = 0; list.size() + 40 < std::size_t(10 << 20); ++i)
            list += "area" + std::to_string(i) + "_2021-01-01.cub\n";
        // Served as it is: the simulator's compression would be measured too.
        bench.state().setReply("cache", std::string(sim::MakerPaths::tavriAirspaceList),
                               sim::Reply::file(std::move(list)));
    };
    return {
        {"airspace list of 10 MiB, refresh",
         [=](Bench& bench) {
             airspaceList(bench);
             bench.row([&] { return bench.refreshAirspace(); });
         }},
        {"airspace list of 10 MiB, analysis",
         [=](Bench& bench) {
             airspaceList(bench);
             // The unmeasured refresh first, so only the analysis is timed.
             onLoop(bench.refreshAirspace());
             bench.row([&] { return bench.analyseAirspace(); });
         }},
        {"airport archive of 64 MiB",
         [](Bench& bench) {
             // Bytes that do not compress, in 1,000 files.
             std::vector<sim::ArchiveEntry> files;
             for (int i = 0; i < 1000; ++i)
                 files.push_back(
                     {"Europe/a" + std::to_string(i) + ".cup", noise((64 << 20) / 1000 - 200, unsigned(i))});
             bench.publishArchive(zipOf(files));
             // Clearing frees the entries' copy of the data before the measured run.
             files.clear();
             bench.row([&] { return bench.updateAirports(); });
         }},
        {"airport entry inflating to 1 GiB",
         [](Bench& bench) {
             bench.publishArchive(zipOf({{"zeros.cup", std::string(std::size_t(1) << 30, '\0')}}));
             bench.row([&] { return bench.updateAirports(); });
         }},
        {"airport entries declaring 6 GiB",
         [](Bench& bench) {
             // Two one-byte entries each declare 3 << 30 bytes, 3 GiB in each header, 6 GiB
             // together. 3u << 30 still fits a quint32.
             bench.publishArchive(declaring(zipOf({{"a.cup", "a"}, {"b.cup", "b"}}), 3u << 30));
             bench.row([&] { return bench.updateAirports(); });
         }},
        {"airport archive of 10,001 entries",
         [](Bench& bench) {
             std::vector<sim::ArchiveEntry> many;
             // The <= gives 10,001 empty entries, i = 0 through 10,000.
             for (int i = 0; i <= 10000; ++i)
                 many.push_back({"e" + std::to_string(i) + ".cup", ""});
             bench.publishArchive(zipOf(many));
             bench.row([&] { return bench.updateAirports(); });
         }},
        {"legacy airports.zip of 256 MiB",
         [](Bench& bench) {
             onLoop(bench.refreshAirports());
             bench.row([&] { return bench.legacyArchiveDigest(qint64(256) << 20); });
         }},
        {"feed with a title of 16 MiB",
         [](Bench& bench) {
             std::string feed = "<rss><channel><item><title>";
             // The title fills the cap less 100 bytes, and the tags around it take 58, so the feed
             // ends 42 bytes under 16 MiB.
             feed.append(std::size_t(documentCap) - 100, 'A');
             feed += "</title></item></channel></rss>";
             bench.state().setReply("web", std::string(sim::MakerPaths::newsFeed),
                                    sim::Reply::text(std::move(feed), "application/rss+xml"));
             RssManager news;
             // news is captured by reference, which holds because row runs the refresh to its end
             // before news goes out of scope.
             bench.row([&]() -> QCoro::Task<> { co_await news.refresh(); });
         }},
    };
}

}  // namespace

// Runs each case in a child started with --served and its index. The child's output is forwarded
// so its row lands under this header, and its exit code is not checked.
void runBoundedInputs() {
    std::printf("\n%-36s %9s %12s %10s %10s\n", "served input", "seconds", "longest ms", "peak +MiB", "VmHWM MiB");
    std::fflush(stdout);
    const std::size_t count = cases().size();
    for (std::size_t index = 0; index < count; ++index) {
        // A process of its own, so that its peak is its own.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // The index works because parent and child build the same list in the same order; cases()
        // only builds lambdas, so nothing is served until one runs.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--served"), QString::number(index)});
        child.waitForFinished(-1);
    }
}

int runBoundedInput(int index) {
    const std::vector<Case> all = cases();
    // An index out of range returns 1 before any Bench or simulator is built.
    if (index < 0 || std::size_t(index) >= all.size())
        return 1;
    quenmar::log().onLog = nullptr;
    Bench bench(all[std::size_t(index)].first);
    all[std::size_t(index)].second(bench);
    return 0;
}

}  // namespace bench
