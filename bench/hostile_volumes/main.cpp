// bench_hostile_volumes: each reader of a device volume against each hostile file,
// with the time it took and the peak memory it added. Every answer should come at
// once and add no more than a few MiB.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "bounded_inputs.h"
#include "bridge/native_exe_info.h"
#include "bridge/native_tavri_info.h"
#include "process_memory.h"
#include "updater/devices/device.h"
#include "updater/devices/device_type.h"
#include "utils/drovo_info.h"
#include "utils/quadrel_info.h"

namespace {

// The four hostile files, planted by plant: a FIFO, a link leading outside the volume, a 2 GiB
// sparse file and an XML file with 200000 nesting levels.
enum class Kind { fifo, link, sparse, deep };

// Puts the hostile file at path; the link leads to a file of the same name in outside.
bool plant(const QString& path, Kind kind, const QString& outside) {
    // Makes the parent folders first, such as "system" for deviceInfo.fcf, "2577" for mKivara.exe
    // and ".kivara" for device.cred.
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (kind) {
    case Kind::fifo:
        // A FIFO that nothing writes to: under POSIX, a reader that opens it for reading without
        // O_NONBLOCK waits until a writer opens it.
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Kind::link: {
        // The target sits in the separate outside folder under the same file name, so following
        // the link leaves the volume root.
        const QString target = QDir(outside).filePath(QFileInfo(path).fileName());
        QFile file(target);
        // Writes one byte so the target exists; succeeds only when the open, the write and the
        // link all do.
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1 && QFile::link(target, path);
    }
    case Kind::sparse: {
        QFile file(path);
        // qint64(2) << 30 is 2147483648 bytes; resize grows the file without writing that data.
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(2) << 30);
    }
    case Kind::deep: {
        QFile file(path);
        // Writes 200000 "<a>" (600000 bytes) and 200000 "</a>" (800000 bytes) around "1", inside
        // serial.
        const QByteArray open = QByteArray("<a>").repeated(200000);
        const QByteArray close = QByteArray("</a>").repeated(200000);
        return file.open(QIODevice::WriteOnly) &&
               file.write("<drovo1><serial>" + open + "1" + close + "</serial></drovo1>") > 0;
    }
    }
    // Reached only when kind holds none of the four enumerators.
    return false;
}

// One reader of a volume: its label, the path of the hostile file under the root, and the call
// that reads the volume at root.
struct Reader {
    const char* name;
    QString file;  // relative to the volume root
    std::function<void(const QString& root)> read;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // "--served N" runs bounded-input case N alone in this process, the way runBoundedInputs
    // starts each case.
    if (argc == 3 && QByteArray(argv[1]) == "--served")
        return bench::runBoundedInput(QByteArray(argv[2]).toInt());
    auto tavri = std::make_shared<quenmar::NativeTavriInfo>();
    auto exe = std::make_shared<quenmar::NativeExeInfo>();
    // Swallows any exception from body, so a reader that throws on the hostile file still gets its
    // row.
    const auto guarded = [](const std::function<void()>& body) {
        try {
            body();
        } catch (...) {  // unreadable files raise in some readers; only time and memory count here
        }
    };
    const std::vector<Reader> readers = {
        {"TAVRI.nav", "TAVRI.nav", [&](const QString& root) { tavri->load(QDir(root).filePath("TAVRI.nav")); }},
        {"info.txt", "info.txt",
         [&](const QString& root) { guarded([&] { quenmar::DrovoInfo().load(QDir(root).filePath("info.txt")); }); }},
        {"settings XML", "drq.xml",
         [&](const QString& root) {
             // Writes a valid info.txt before DrovoInfo is given drq.xml, so the settings XML is
             // what it meets.
             QFile info(QDir(root).filePath("info.txt"));
             if (info.open(QIODevice::WriteOnly))
                 info.write("Bootloader v1.0\nApplication v2.0\n");
             // Closed before the load so the two lines are on disk when DrovoInfo reads the file.
             info.close();
             guarded([&] { quenmar::DrovoInfo().load(info.fileName(), QDir(root).filePath("drq.xml")); });
         }},
        {"deviceInfo.fcf", "system/deviceInfo.fcf",
         [&](const QString& root) {
             guarded([&] { quenmar::QuadrelInfo().load(QDir(root).filePath("system/deviceInfo.fcf")); });
         }},
        {"device.cred", ".kivara/device.cred",
         [&](const QString& root) {
             // The hostile file sits at .kivara/device.cred, and the time covers all of
             // Device::create on this root.
             quenmar::Device::create(quenmar::DeviceType::quadrel, root, QStringLiteral("1"));
         }},
        {"mKivara.exe", "2577/mKivara.exe",
         [&](const QString& root) { exe->load(QDir(root).filePath("2577/mKivara.exe")); }},
    };
    const std::pair<const char*, Kind> kinds[] = {
        {"FIFO", Kind::fifo}, {"link out", Kind::link}, {"2 GiB sparse", Kind::sparse}, {"200000 levels", Kind::deep}};

    std::printf("%-16s %-14s %10s %14s\n", "reader", "file", "seconds", "peak MiB added");
    for (const Reader& reader : readers) {
        for (const auto& [kindName, kind] : kinds) {
            // Only the XML reader gets the deep file, so there are 6 × 3 + 1 = 19 rows.
            if (kind == Kind::deep && reader.file != QLatin1String("drq.xml"))
                continue;
            // Fresh folders for each case, removed when the iteration ends, so no hostile file is
            // left over for the next case.
            QTemporaryDir volume;
            QTemporaryDir outside;
            if (!plant(QDir(volume.path()).filePath(reader.file), kind, outside.path())) {
                std::fprintf(stderr, "cannot plant %s for %s\n", kindName, reader.name);
                // A file that cannot be planted, such as a FIFO on a filesystem without them, ends
                // the run with 1.
                return 1;
            }
            // Sets VmHWM back to the present RSS, so the VmHWM read after the reader, minus
            // before, is the peak that reader added.
            bench::resetPeak();
            const long before = bench::statusKib("VmRSS:");
            QElapsedTimer clock;
            clock.start();
            reader.read(volume.path());
            // Nanoseconds to seconds: 2500000 ns prints as 0.0025.
            const double seconds = double(clock.nsecsElapsed()) / 1e9;
            std::printf("%-16s %-14s %10.4f %14.1f\n", reader.name, kindName, seconds,
                        double(bench::statusKib("VmHWM:") - before) / 1024.0);
        }
    }
    // Runs after the table, with each case in a process of its own.
    bench::runBoundedInputs();
    return 0;
}
