#include "updater/updaters/airspace_updater.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "cloud/cloud_status.h"
#include "toolkit/error.h"
#include "toolkit/turn_budget.h"
#include "updater/devices/device.h"
#include "updater/updaters/airspace_update.h"
#include "updater/updaters/update_run.h"
#include "utils/extensions.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/server_config.h"
#include "utils/staged_sweep.h"
#include "utils/volume_download.h"
#include "utils/volume_writer.h"

namespace quenmar {

namespace {

const QString kTavriList = QStringLiteral("/airspace/airspaces.txt");
const QString kDrovoList = QStringLiteral("/airspace/drovo/airspaces.txt");
// A list names one file per line, about 400,000 at this size: enough for any real
// list (a few hundred areas), and the list with one device's files to copy stays
// within a few hundred MiB.
constexpr qint64 kListCap = qint64(10) << 20;

bool isTavri(const Device& device) {
    const auto& tavri = DeviceType::tavriModels();
    return std::ranges::find(tavri, &device.type) != tavri.end();
}

// The folder of the airspace files, from the volume root.
QString airspaceFolder(const Device& device) {
    return device.type == DeviceType::drovo ? QStringLiteral("airspaces")
                                            : QStringLiteral("Airfields and Airspace/Kivara Cloud");
}

// The newest file of each area in the list at address. A list may name hundreds of
// thousands of files: its lines are read in turns of the loop, each decoded alone.
QCoro::Task<AirspaceMap> fetchList(QString address) {
    TransferLimits limits = documentLimits();
    limits.maxBytes = std::min(limits.maxBytes.value_or(kListCap), kListCap);
    const QByteArray body = co_await fetchDocument(QNetworkRequest(QUrl(address)), limits);
    AirspaceMap newest;
    toolkit::TurnBudget budget;
    for (qsizetype start = 0; start <= body.size();) {
        qsizetype end = start;
        while (end < body.size() && body[end] != '\n' && body[end] != '\r')
            ++end;
        if (std::optional<AirspaceFile> file = AirspaceFile::parse(QString::fromUtf8(body.sliced(start, end - start))))
            newest.keepNewest(std::move(*file));
        const bool crlf = end + 1 < body.size() && body[end] == '\r' && body[end + 1] == '\n';
        start = end + (crlf ? 2 : 1);
        if (budget.isSpent())
            co_await budget.nextTurn();
    }
    co_return newest;
}

// Adds every file of list to into, replacing files of the same area.
QCoro::Task<> merge(AirspaceMap list, AirspaceMap& into) {
    if (into.empty()) {
        into = std::move(list);
        co_return;
    }
    toolkit::TurnBudget budget;
    for (const AirspaceFile& file : list) {
        into.put(file);
        if (budget.isSpent())
            co_await budget.nextTurn();
    }
}

// A listed file lies next to its list; its name is one path segment, encoded as such.
QUrl fileAddress(QUrl list, const QString& name) {
    const QString path = list.path();
    list.setPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + name, QUrl::DecodedMode);
    return list;
}

}  // namespace

QString AirspaceUpdater::tag() const { return AirspaceUpdate::airspaceTag; }

QUrl AirspaceUpdater::airspaceUri(const Device& device) const {
    const QString cache = ServerConfig::current().cacheUrl;
    if (isTavri(device))
        return QUrl(cache + kTavriList);
    if (device.type == DeviceType::drovo)
        return QUrl(cache + kDrovoList);
    return QUrl();
}

QString AirspaceUpdater::airspacePath(const Device& device) const {
    return QDir(device.rootPath).filePath(airspaceFolder(device));
}

const AirspaceMap& AirspaceUpdater::airspaceMap(const Device& device) const {
    static const AirspaceMap none;
    if (isTavri(device))
        return airspacesTavri;
    return device.type == DeviceType::drovo ? airspacesDrovo : none;
}

QCoro::Task<> AirspaceUpdater::refresh() {
    const QString cache = ServerConfig::current().cacheUrl;
    co_await merge(co_await fetchList(cache + kTavriList), airspacesTavri);
    tavriRead_ = true;
    co_await merge(co_await fetchList(cache + kDrovoList), airspacesDrovo);
    drovoRead_ = true;
    logRefreshed();
}

bool AirspaceUpdater::listRead(const Device& device) const {
    if (isTavri(device))
        return tavriRead_;
    return device.type == DeviceType::drovo ? drovoRead_ : true;
}

QCoro::Task<> AirspaceUpdater::analyse(std::shared_ptr<Device> device) {
    if (device->getUpdate(*this))
        co_return;
    // Compared with a list never read, every device would look current.
    if (!listRead(*device)) {
        logUpdaters(QStringLiteral("Airspace of %1 not checked: its list was not read").arg(device->type.name));
        co_return;
    }
    // Made for every device, also for models that have no list.
    const std::optional<QString> folder = volumeFolder(device->rootPath, airspaceFolder(*device));
    if (!folder || !QFileInfo(*folder).isReadable())
        throw toolkit::Error(QStringLiteral("Cannot list the airspace folder on ") + device->rootPath);
    const AirspaceMap local =
        parseAirspaces(QDir(*folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    AirspaceMap toCopy;
    toolkit::TurnBudget budget;
    // Walked by place: a refresh may merge into the map between the turns this takes.
    const AirspaceMap& listed = airspaceMap(*device);
    for (std::size_t place = 0; place < listed.places(); ++place) {
        const AirspaceFile* remote = listed.at(place);
        if (!remote)
            continue;
        const AirspaceFile* held = local.find(remote->area);
        if (!held || held->date < remote->date)
            toCopy.put(*remote);
        if (budget.isSpent())
            co_await budget.nextTurn();
    }
    const std::size_t count = toCopy.size();
    if (!attach(*device, std::make_shared<AirspaceUpdate>(std::move(toCopy))))
        co_return;
    if (count > 0)
        logUpdaters(QStringLiteral("Found %1 new airspaces").arg(count));
    auto sweeping = sweepStagedFiles(device->rootPath, {.folder = airspaceFolder(*device)});
    co_await std::move(sweeping);
}

QCoro::Task<> AirspaceUpdater::runUpdate(std::shared_ptr<Device> device, std::function<void()> done) {
    const auto update = startUpdate<AirspaceUpdate>(*device);
    const std::optional<QString> folder = volumeFolder(device->rootPath, airspaceFolder(*device));
    if (!folder)
        throw toolkit::Error(QStringLiteral("Cannot use the airspace folder on ") + device->rootPath);
    auto run =
        std::make_shared<UpdateRun>(shared_from_this(), CloudStatus::updatingAirspace, update, device, std::move(done));
    UpdateRun::start(run, copy(run, airspaceUri(*device), *folder, update));
    co_return;
}

QCoro::Task<> AirspaceUpdater::copy(std::shared_ptr<UpdateRun> run, QUrl list, QString folder,
                                    std::weak_ptr<AirspaceUpdate> weakUpdate) {
    std::vector<AirspaceFile> files;
    if (const auto update = weakUpdate.lock())
        files.assign(update->airspaces.value().begin(), update->airspaces.value().end());
    const double count = double(files.size());
    int copied = 0;
    for (const AirspaceFile& file : files) {
        if (!run->goesOn())
            co_return;
        if (const auto update = weakUpdate.lock())
            update->currentFile.setValue(capitalize(file.area));
        co_await downloadToVolume(identityRequest(fileAddress(list, file.name)), folder, file.name);
        // Copied, so no longer to copy, also when the run stops here.
        if (const auto update = weakUpdate.lock())
            update->airspaces.change([&file](AirspaceMap& left) { return left.remove(file.area); });
        if (!run->goesOn())
            co_return;
        run->step(++copied / count);
    }
    if (!run->goesOn())
        co_return;
    if (const auto update = weakUpdate.lock())
        update->airspaces.setValue(AirspaceMap());
    run->end();
}

}  // namespace quenmar
