#include "scenarios.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "bridge/native_exe_info.h"
#include "cloud/cloud.h"
#include "cloud/cloud_server_configs.h"
#include "cloud/download_manager.h"
#include "curl_baseline.h"
#include "sim/volume_maker.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/software_update.h"
#include "updater/updaters/software_updater.h"
#include "utils/injector.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/server_config.h"

namespace bench {

namespace {

// The high-water mark of this process image: ru_maxrss would carry over the
// coordinator's from before the exec.
long peakKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// CPU seconds of every thread of this process so far (Qt's network thread included).
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
    double seconds = 0;
    double cpuSeconds = 0;
};

void report(const char* what, Timing timing) {
    std::printf("%s seconds=%.3f cpu_seconds=%.3f peak_kib=%ld\n", what, timing.seconds, timing.cpuSeconds, peakKib());
    std::fflush(stdout);
}

// The seconds and CPU seconds that work takes.
Timing timed(const std::function<void()>& work) {
    QElapsedTimer clock;
    const double cpuBefore = cpuSeconds();
    clock.start();
    work();
    return {clock.nsecsElapsed() / 1e9, cpuSeconds() - cpuBefore};
}

void runLoopUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Lets the loop carry on (pending status reports) until the coordinator closes
// standard input, then reports the peak memory of the whole run.
void drain() {
    bool closed = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            closed = true;
    });
    runLoopUntil([&] { return closed; });
    report("drained", {});
}

std::string url(const char* path) { return (quenmar::ServerConfig::current().downloadUrl + path).toStdString(); }

// From the press of the row's button to "Copying done". A volume with its cloud
// identity sends a status report for every step; one without it sends none.
Timing softwareUpdate(const QString& work, bool reporting) {
    using namespace quenmar;
    namespace sim = quenmar::sim;
    const QString volume = QDir(work).filePath(QStringLiteral("volume"));
    QDir(volume).removeRecursively();
    sim::VolumeOptions options;
    options.model = "tavriB";
    options.serial = 4711;
    options.identity = reporting;
    sim::VolumeMaker().make(options, volume.toStdString());
    Injector::addSingleton(std::make_shared<Cloud>(CloudServerConfigs::release()));
    auto updater = std::make_shared<SoftwareUpdater>(std::make_shared<NativeExeInfo>());
    auto manager = std::make_shared<DeviceManager>();
    manager->registerUpdater(updater);
    const auto device = Device::create(DeviceType::tavriB, volume, QStringLiteral("4711"));
    device->setUpdate(std::make_shared<SoftwareUpdate>(8.04, 8.05, false));

    bool copied = false;
    log().onLog = [&](const QString& line) {
        if (line.endsWith(QStringLiteral("Copying done")))
            copied = true;
    };
    return timed([&] {
        toolkit::spawn(updater->update(device));
        runLoopUntil([&] { return copied; });
    });
}

// libcurl fetches the installer into a file, then a plain copy puts it on the volume.
Timing softwareBaseline(const QString& work, CurlBaseline& curl) {
    const std::filesystem::path folder = work.toStdString();
    std::filesystem::create_directories(folder / "volume");
    return timed([&] {
        curl.fetch(url(installerPath), (folder / "fetched.exe").string());
        std::filesystem::copy_file(folder / "fetched.exe", folder / "volume" / "UpdateTavri.exe",
                                   std::filesystem::copy_options::overwrite_existing);
    });
}

QString mapFile(const QString& work) { return QDir(work).filePath(QStringLiteral("bench.map")); }

Timing mapDownload(const QString& work) {
    QFile::remove(mapFile(work));
    quenmar::DownloadManager download(QUrl(QString::fromStdString(url(mapPath))), work, mapFile(work));
    return timed([&] {
        if (!QCoro::waitFor(download.download()))
            throw std::runtime_error("the map download failed");
    });
}

Timing mapBaseline(const QString& work, CurlBaseline& curl) {
    return timed([&] { curl.fetch(url(mapPath), QDir(work).filePath(QStringLiteral("fetched.map")).toStdString()); });
}

// The same two requests as the download of a missing file: a HEAD, then the
// ranged GET.
Timing mapRangedBaseline(const QString& work, CurlBaseline& curl) {
    return timed([&] {
        curl.fetch(url(mapPath), QDir(work).filePath(QStringLiteral("ranged.map")).toStdString(),
                   "0-" + std::to_string(mapSize), true);
    });
}

// Qt's own client, the file written as it arrives: what the downloader builds on.
Timing mapQtBaseline(const QString& work) {
    QFile file(QDir(work).filePath(QStringLiteral("qt.map")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write qt.map");
    return timed([&] {
        quenmar::ReplyPtr reply(
            quenmar::network().get(quenmar::identityRequest(QUrl(QString::fromStdString(url(mapPath))))));
        QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
        runLoopUntil([&] { return reply->isFinished(); });
        file.write(reply->readAll());
        if (reply->error() != QNetworkReply::NoError)
            throw std::runtime_error(reply->errorString().toStdString());
    });
}

// Needs the complete file that map-download left.
Timing mapCheck(const QString& work) {
    quenmar::DownloadManager download(QUrl(QString::fromStdString(url(mapPath))), work, mapFile(work));
    return timed([&] {
        if (!QCoro::waitFor(download.isComplete()))
            throw std::runtime_error("the map left by map-download is not complete");
    });
}

// The same four requests as the check, without reading or comparing the local file.
Timing mapCheckBaseline(CurlBaseline& curl) {
    const qint64 piece = quenmar::DownloadManager::defaultChunkSize;
    const auto range = [piece](qint64 from) { return std::to_string(from) + "-" + std::to_string(from + piece - 1); };
    return timed([&] { curl.fetchRanges(url(mapPath), {range(0), range(mapSize / 2), range(mapSize - piece)}); });
}

using Scenario = std::function<Timing(const QString& work, CurlBaseline& curl)>;

const std::map<QString, Scenario>& scenarios() {
    static const std::map<QString, Scenario> all = {
        {QStringLiteral("software-update"),
         [](const QString& work, CurlBaseline&) { return softwareUpdate(work, true); }},
        {QStringLiteral("software-unreported"),
         [](const QString& work, CurlBaseline&) { return softwareUpdate(work, false); }},
        {QStringLiteral("software-baseline"), softwareBaseline},
        {QStringLiteral("map-download"), [](const QString& work, CurlBaseline&) { return mapDownload(work); }},
        {QStringLiteral("map-baseline"), mapBaseline},
        {QStringLiteral("map-ranged-baseline"), mapRangedBaseline},
        {QStringLiteral("map-qt-baseline"), [](const QString& work, CurlBaseline&) { return mapQtBaseline(work); }},
        {QStringLiteral("map-check"), [](const QString& work, CurlBaseline&) { return mapCheck(work); }},
        {QStringLiteral("map-check-baseline"),
         [](const QString&, CurlBaseline& curl) { return mapCheckBaseline(curl); }},
    };
    return all;
}

}  // namespace

QStringList Scenarios::names() {
    // In the order they run: map-check needs the file map-download leaves.
    return {
        QStringLiteral("software-update"), QStringLiteral("software-unreported"), QStringLiteral("software-baseline"),
        QStringLiteral("map-download"),    QStringLiteral("map-baseline"),        QStringLiteral("map-ranged-baseline"),
        QStringLiteral("map-qt-baseline"), QStringLiteral("map-check"),           QStringLiteral("map-check-baseline")};
}

int Scenarios::run(const QString& name, const QString& serversFile, const QString& work) {
    const auto found = scenarios().find(name);
    if (found == scenarios().end()) {
        std::fprintf(stderr, "unknown scenario %s\n", qPrintable(name));
        return 2;
    }
    QFile file(serversFile);
    quenmar::ServerConfig config = quenmar::ServerConfig::builtIn();
    if (!file.open(QIODevice::ReadOnly) || !config.applyJson(file.readAll())) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(serversFile));
        return 2;
    }
    quenmar::ServerConfig::setCurrent(config);
    quenmar::log().onLog = nullptr;
    CurlBaseline curl(config.caCertificate.toStdString());
    report("done", found->second(work, curl));
    drain();
    return 0;
}

}  // namespace bench
