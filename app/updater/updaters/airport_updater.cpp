#include "updater/updaters/airport_updater.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <cerrno>

#include "cloud/cloud_status.h"
#include "toolkit/error.h"
#include "toolkit/refusal.h"
#include "toolkit/turn_budget.h"
#include "updater/devices/device.h"
#include "updater/updaters/airport_update.h"
#include "updater/updaters/update_run.h"
#include "utils/held_files.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/server_config.h"
#include "utils/staged_sweep.h"
#include "utils/volume_file.h"
#include "utils/volume_file_set.h"
#include "utils/volume_writer.h"
#include "utils/zip_archive.h"

namespace quenmar {

namespace {

const QString kAirportFolder = QStringLiteral("Airfields and Airspace");
const QString kHashFile = QStringLiteral("airports.hash");
const QString kLegacyArchive = QStringLiteral("airports.zip");
const QString kArchivePath = QStringLiteral("/airports/airports.zip");
const QString kDigestPath = QStringLiteral("/airports/airports.zip.md5");

// Real archives hold a few MB; this bounds what is held in memory at once.
constexpr qint64 kArchiveCap = qint64(64) << 20;
// What an archive may unpack to on a device.
constexpr ZipArchive::Limits kUnpackLimits{10000, quint64(1) << 30};
// How many levels of the archive's folders a sweep looks through; the published
// archive nests one.
constexpr int kSweptLevels = 4;
// Inflating and hashing give the loop back after this much of one turn.
constexpr std::chrono::milliseconds kTurnBudget{20};
constexpr qsizetype kHashBlock = 256 << 10;

TransferLimits archiveLimits() {
    TransferLimits limits = fileLimits();
    limits.maxBytes = std::min(limits.maxBytes.value_or(kArchiveCap), kArchiveCap);
    return limits;
}

// An MD5 digest taken over blocks in turns of the loop.
class TurnedMd5 {
public:
    QCoro::Task<> add(QByteArrayView bytes) {
        for (qsizetype at = 0; at < bytes.size(); at += kHashBlock) {
            hash_.addData(bytes.sliced(at, std::min(kHashBlock, bytes.size() - at)));
            co_await budget_.pause();
        }
    }
    QString hex() const { return QString::fromLatin1(hash_.result().toHex()); }

private:
    QCryptographicHash hash_{QCryptographicHash::Md5};
    toolkit::TurnBudget budget_{kTurnBudget};
};

QCoro::Task<QString> md5Hex(QByteArray bytes) {
    TurnedMd5 md5;
    co_await md5.add(bytes);
    co_return md5.hex();
}

// The digest of a legacy archive on the volume at root, read block by block; absent
// when there is none.
QCoro::Task<std::optional<QString>> legacyDigest(QString root, QString path) {
    OpenedVolumeFile opened = openVolumeFile(path, volume_caps::archive);
    if (opened.status == VolumeFileContent::Status::missing)
        co_return std::nullopt;
    const QString unreadable = QStringLiteral("Cannot read ") + path;
    if (opened.status == VolumeFileContent::Status::unreadable)
        throw toolkit::Error(unreadable);
    // Open over many turns: an eject waits until it is closed.
    const FileHold held(root, path);
    TurnedMd5 md5;
    QByteArray block(kHashBlock, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(opened.file.get(), block.data(), std::size_t(block.size()));
        if (got < 0 && errno == EINTR)
            continue;
        total += got;
        if (got < 0 || total > volume_caps::archive)
            throw toolkit::Error(unreadable);
        if (got == 0)
            co_return md5.hex();
        co_await md5.add(QByteArrayView(block.constData(), got));
    }
}

// The digest the device holds: its hash file read as it stands, else the digest of
// a legacy archive, else none.
QCoro::Task<QString> localDigest(QString root, QString folder) {
    const QString hashPath = QDir(folder).filePath(kHashFile);
    const VolumeFileContent hash = readVolumeFile(hashPath, volume_caps::text);
    if (hash.status == VolumeFileContent::Status::read)
        co_return QString::fromUtf8(hash.bytes);
    if (hash.status == VolumeFileContent::Status::unreadable)
        throw toolkit::Error(QStringLiteral("Cannot read ") + hashPath);
    co_return (co_await legacyDigest(root, QDir(folder).filePath(kLegacyArchive))).value_or(QString());
}

// Why an entry could end up outside the airport folder, if it could: a name that
// is absolute, climbs out or means a drive or another separator on some system,
// or a link that a later entry could be written through.
std::optional<QString> unsafeEntry(const ZipArchive::Entry& entry) {
    if (entry.isSymbolicLink)
        return QStringLiteral("a symbolic link");
    if (entry.name.isEmpty() || entry.name.startsWith(QLatin1Char('/')) || entry.name.contains(QLatin1Char('\\')) ||
        entry.name.contains(QLatin1Char(':')))
        return QStringLiteral("not a relative path");
    if (entry.name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QStringLiteral("a path that climbs out");
    return std::nullopt;
}

// The whole archive is refused before anything is written when one entry is unsafe.
void refuseUnsafeEntries(const ZipArchive& archive) {
    for (const ZipArchive::Entry& entry : archive.entries()) {
        if (const std::optional<QString> reason = unsafeEntry(entry))
            throw toolkit::Refusal(QStringLiteral("The airport archive's entry %1 is %2").arg(entry.name, *reason));
    }
}

// Folders and the metadata files of macOS archivers are not unpacked.
bool isSkipped(const ZipArchive::Entry& entry) {
    return entry.isFolder || entry.name.contains(QStringLiteral("._")) || entry.name.contains(QStringLiteral(".DS"));
}

// The path of name on the volume: what lands there goes through the device's own
// queue, whichever folder it is in.
QString inAirportFolder(const QString& name) { return kAirportFolder + QLatin1Char('/') + name; }

// Inflates the entry into a file under its temporary name, over as many turns of the
// loop as it takes, and adds it to files. budget and files outlive the task.
QCoro::Task<> writeEntry(std::shared_ptr<const ZipArchive> archive, std::size_t index, QString root, QString folder,
                         toolkit::TurnBudget& budget, VolumeFileSet& files) {
    const QString& name = archive->entries()[index].name;
    auto writer = VolumeFileWriter::open(root, inAirportFolder(name));
    if (!writer)
        throw toolkit::Error(QStringLiteral("Cannot write %1 in %2").arg(name, folder));
    ZipArchive::EntryReader reader = archive->read(index);
    while (const std::optional<QByteArray> block = reader.next()) {
        if (!writer->write(*block))
            throw toolkit::Error(writer->errorString());
        co_await budget.pause();
    }
    if (!files.add(std::move(writer)))
        throw toolkit::Error(files.errorString());
}

}  // namespace

QString AirportUpdater::tag() const { return AirportUpdate::airportTag; }

QString AirportUpdater::_airportPath(const Device& device, const QString& name) {
    const QString folder = QDir(device.rootPath).filePath(kAirportFolder);
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

QCoro::Task<> AirportUpdater::refresh() {
    const QByteArray body =
        co_await fetchDocument(QNetworkRequest(QUrl(ServerConfig::current().cacheUrl + kDigestPath)));
    static const QRegularExpression digest(QStringLiteral("^[0-9a-fA-F]{32}"));
    if (!digest.match(QString::fromLatin1(body.left(32))).hasMatch())
        throw toolkit::Error(QStringLiteral("The airport checksum does not start with an MD5 digest"));
    latestHash = QString::fromLatin1(body.left(32)).toLower();
    logRefreshed();
}

QCoro::Task<> AirportUpdater::analyse(std::shared_ptr<Device> device) {
    if (device->getUpdate(*this))
        co_return;
    // Without the published digest the device's airports cannot be judged: the row
    // waits for a refresh that reads one.
    if (!latestHash) {
        logUpdaters(QStringLiteral("Airports of %1 not checked: no published digest").arg(device->type.name));
        co_return;
    }
    const QString local = co_await localDigest(device->rootPath, _airportPath(*device));
    const bool updated = *latestHash == local.toLower();
    if (!attach(*device, std::make_shared<AirportUpdate>(updated)))
        co_return;
    if (!updated)
        logUpdaters(QStringLiteral("Found new airports"));
    // An unpack cut off with the program leaves its entries staged.
    auto sweeping = sweepStagedFiles(device->rootPath, {.folder = kAirportFolder, .depth = kSweptLevels});
    co_await std::move(sweeping);
}

QCoro::Task<> AirportUpdater::runUpdate(std::shared_ptr<Device> device, std::function<void()> done) {
    const auto update = startUpdate<AirportUpdate>(*device);
    if (!latestHash)
        throw toolkit::Error(QStringLiteral("No published airport digest to check the archive against"));
    const int cancels = update->cancels();
    const QByteArray bytes =
        co_await fetchDocument(identityRequest(QUrl(ServerConfig::current().cacheUrl + kArchivePath)), archiveLimits());
    // What lands on a device must be what was published; the digest recorded at
    // the end is the one checked here.
    const QString digest = co_await md5Hex(bytes);
    if (update->cancels() != cancels)
        co_return;  // cancelled while the archive came or was hashed
    if (latestHash != digest)
        throw toolkit::Error(QStringLiteral("The airport archive (MD5 %1) is not the published one").arg(digest));
    auto archive = std::make_shared<const ZipArchive>(bytes, kUnpackLimits);
    refuseUnsafeEntries(*archive);
    const std::optional<QString> folder = volumeFolder(device->rootPath, kAirportFolder);
    if (!folder)
        throw toolkit::Error(QStringLiteral("Cannot use the airport folder on ") + device->rootPath);
    auto run = std::make_shared<UpdateRun>(shared_from_this(), CloudStatus::updatingAirfields, update, device,
                                           std::move(done));
    UpdateRun::start(run, unpack(run, std::move(archive), device->rootPath, *folder, digest, update));
}

QCoro::Task<> AirportUpdater::unpack(std::shared_ptr<UpdateRun> run, std::shared_ptr<const ZipArchive> archive,
                                     QString root, QString folder, QString digest,
                                     std::weak_ptr<AirportUpdate> weakUpdate) {
    const auto& entries = archive->entries();
    // Over every entry, folders and skipped ones included: the last step can stay below 1.
    const double all = double(entries.size());
    int written = 0;
    toolkit::TurnBudget budget(kTurnBudget);
    // Whatever stops the unpacking takes the entries written so far off the volume:
    // the device keeps its previous set whole.
    VolumeFileSet files;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (isSkipped(entries[index]))
            continue;
        co_await budget.nextTurn();
        if (!run->goesOn())
            co_return;
        co_await writeEntry(archive, index, root, folder, budget, files);
        run->step(++written / all);
    }
    if (!run->goesOn())
        co_return;
    // The entries take their names together once all are on the device, and the
    // digest follows them: the next analysis never takes a part of a set for the
    // published one. A cancel that comes meanwhile no longer stops the set.
    auto landing = files.commit(folder);
    if (!co_await std::move(landing))
        throw toolkit::Error(files.errorString());
    auto recording = writeVolumeFile(root, inAirportFolder(kHashFile), digest.toUtf8());
    if (!co_await std::move(recording))
        throw toolkit::Error(QStringLiteral("Cannot record the airport digest in ") + folder);
    removeVolumeFile(root, inAirportFolder(kLegacyArchive));
    if (const auto update = weakUpdate.lock())
        update->updated.setValue(true);
    if (run->goesOn())
        run->end();
}

}  // namespace quenmar
