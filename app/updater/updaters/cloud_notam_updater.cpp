#include "updater/updaters/cloud_notam_updater.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#include "cloud/cloud.h"
#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device.h"
#include "updater/updaters/cloud_notam_update.h"
#include "updater/updaters/update_run.h"
#include "utils/file_name.h"
#include "utils/log.h"
#include "utils/record_file.h"
#include "utils/staged_sweep.h"
#include "utils/volume_file.h"
#include "utils/volume_writer.h"
#include "utils/web_address.h"

namespace quenmar {

namespace {

const QString kNotamSuffix = QStringLiteral(".cub");
const QString kFallbackName = QStringLiteral("notam.cub");
constexpr qint64 kRecordAge = qint64(60) * 60 * 1000 * 1000;  // microseconds between two downloads

// The record of the NOTAM folder: null when it is missing or does not read, and then
// damaged unless missing.
struct LocalRecord {
    std::optional<Notam> notam;
    bool damaged = false;

    static LocalRecord fromJson(const ordered_json* json) {
        if (!json)
            return {};
        try {
            return {Notam::fromJson(*json)};
        } catch (const toolkit::Error&) {
            return {std::nullopt, true};
        }
    }
};

bool isDue(const std::optional<Notam>& local, const QString& folder) {
    if (!local || !local->created)
        return true;
    if (!QFileInfo::exists(QDir(folder).filePath(CloudNotamUpdater::notamFileName(local->url))))
        return true;
    return local->created->microsecondsSinceEpoch() < DateTime::nowUtc().microsecondsSinceEpoch() - kRecordAge;
}

QString expiryText(const std::optional<DateTime>& expires) {
    return expires ? expires->toIsoString() : QStringLiteral("null");
}

QString downloadFailure(const QString& error) {
    return QStringLiteral("Error downloading (") + error + QLatin1Char(')');
}

// What the body handlers of one download share. It holds the update only weakly:
// the update keeps the answer, which keeps this.
struct Receipt {
    std::shared_ptr<UpdateRun> run;
    std::weak_ptr<CloudNotamUpdate> update;
    QString root;
    QString name;
    Notam remote;
    std::unique_ptr<VolumeFileWriter> writer;
    std::optional<qint64> total;
    qint64 received = 0;

    void receive(const QByteArray& block) {
        const auto running = update.lock();
        if (!running)
            return;
        if (!writer->write(block)) {
            running->download->cancel();
            return fail(writer->errorString());
        }
        received += block.size();
        // Without an announced length there is no share to show until the end.
        run->step(total && *total > 0 ? std::min(1.0, double(received) / double(*total)) : 0.0);
    }

    void fail(const QString& error) { end(downloadFailure(error)); }

    // Ends the run, whatever ended the download; remote stays set unless the file
    // was written. A file that was not put in place takes its hidden copy off the
    // volume now, not when the update is let go.
    void end(const std::optional<QString>& lastLine = std::nullopt) {
        writer.reset();
        run->close(lastLine);
    }
};

// The new file first, so that nothing is lost when it cannot be written; then the
// older files (on a FAT volume a name differing only in case is the new file
// itself); then the record. The flushes run off the loop; a cancel meanwhile stops
// the run at the next step. True when all is in place.
QCoro::Task<bool> replaceFiles(std::shared_ptr<Receipt> receipt) {
    auto committing = receipt->writer->commit();
    if (!co_await std::move(committing))
        throw toolkit::Error(receipt->writer->errorString());
    const auto running = receipt->update.lock();
    if (!running || receipt->run->isCancelled())
        co_return false;
    for (const QString& old : std::as_const(running->oldFiles)) {
        if (old.compare(receipt->name, Qt::CaseInsensitive) == 0)
            continue;
        if (!removeVolumeFile(receipt->root, CloudNotamUpdater::_notamsPath(old)))
            throw toolkit::Error(QStringLiteral("Cannot delete %1").arg(CloudNotamUpdater::_notamsPath(old)));
    }
    const QString recordPath = CloudNotamUpdater::_notamsPath(CloudNotamUpdater::recordFile);
    auto recording =
        writeVolumeRecord(receipt->root, recordPath, QByteArray::fromStdString(receipt->remote.toJson().dump()),
                          volume_caps::text, running->recordDamaged);
    if (!co_await std::move(recording))
        throw toolkit::Error(QStringLiteral("Cannot write %1").arg(recordPath));
    running->recordDamaged = false;
    co_return !receipt->run->isCancelled();
}

// The end of the body: puts the file and its record in place, then ends the run.
QCoro::Task<> finish(std::shared_ptr<Receipt> receipt) {
    if (receipt->update.expired())
        co_return;
    std::optional<QString> lastLine;
    try {
        auto replacing = replaceFiles(receipt);
        const bool replaced = co_await std::move(replacing);
        if (const auto running = receipt->update.lock(); running && replaced)
            running->remote.reset();
    } catch (...) {
        logUpdaters(toolkit::describeError(std::current_exception()).text);
        lastLine = QStringLiteral("Error updating notams");
    }
    receipt->end(lastLine);
}

}  // namespace

CloudNotamUpdater::CloudNotamUpdater(Cloud& cloud) : CloudSyncUpdater(cloud) {}

QString CloudNotamUpdater::tag() const { return CloudNotamUpdate::notamTag; }

QString CloudNotamUpdater::_notamsPath(const QString& filename) {
    return filename.isEmpty() ? folder : folder + QLatin1Char('/') + filename;
}

QString CloudNotamUpdater::notamFileName(const QString& url) {
    const QString last = QUrl(url).path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
    const QString name = QUrl::fromPercentEncoding(last.toUtf8());
    return isSafeFileName(name) ? name : kFallbackName;
}

QCoro::Task<> CloudNotamUpdater::analyse(std::shared_ptr<Device> device) {
    auto opening = openAnalysis(device, _notamsPath());
    const std::optional<Opening> opened = co_await std::move(opening);
    if (!opened)
        co_return;
    const std::shared_ptr<Account> signedInAccount = opened->account;
    const QString notams = opened->folder;
    const bool integrated = signedInAccount->hasIntegration(IntegrationType::notam);
    QStringList oldFiles;
    if (integrated) {
        auto listing = filesEndingIn(device->rootPath, notams, kNotamSuffix);
        oldFiles = co_await std::move(listing);
    }
    const auto record = readRecord<LocalRecord>(QDir(notams).filePath(recordFile), volume_caps::text);
    const std::optional<Notam>& local = record.notam;

    std::optional<Notam> remote;
    if (integrated && isDue(local, notams)) {
        auto asking = cloud->getNotams(signedInAccount);
        const std::optional<Notam> descriptor = co_await std::move(asking);
        if (!descriptor) {
            logUpdaters(
                QStringLiteral("No notam descriptor for %1, asking again on the next pass").arg(device->rootPath));
            co_return;
        }
        // One that points where nothing may be downloaded from stays due: the run refuses it.
        if (descriptor->download == QLatin1String("proceed"))
            remote = descriptor;
    }

    const auto update = std::make_shared<CloudNotamUpdate>(remote, oldFiles);
    update->recordDamaged = record.damaged;
    if (!attach(*device, update))
        co_return;
    logUpdaters(QStringLiteral("Found ") +
                (local ? QStringLiteral("local notam which expires at ") + expiryText(local->expires)
                       : QStringLiteral("no local notam")) +
                QStringLiteral(" notam and ") +
                (remote ? QStringLiteral("new notam data") : QStringLiteral("no new notam data")) +
                QStringLiteral(" to download"));
    auto sweeping = sweepStagedFiles(device->rootPath, {.folder = _notamsPath()});
    co_await std::move(sweeping);
}

QCoro::Task<> CloudNotamUpdater::runUpdate(std::shared_ptr<Device> device, std::function<void()> done) {
    const auto update = startUpdate<CloudNotamUpdate>(*device);
    if (!update->remote) {  // nothing is due
        done();
        co_return;
    }
    if (!isAcceptedWebAddress(update->remote->url)) {  // still due: nothing written, nothing deleted
        logUpdaters(QStringLiteral("Skipped the NOTAM file: its address is no secure web address"));
        done();
        co_return;
    }

    const QString name = notamFileName(update->remote->url);
    // Opened first: a file that cannot be written costs no download.
    std::unique_ptr<VolumeFileWriter> writer = VolumeFileWriter::open(device->rootPath, _notamsPath(name));
    if (!writer)
        throw toolkit::Error(QStringLiteral("Cannot write %1 on %2").arg(_notamsPath(name), device->rootPath));
    const int cancels = update->cancels();
    update->progress.setValue(0.0);
    const Notam remote = *update->remote;
    const QUrl address(remote.url);
    std::unique_ptr<StreamedReply> reply;
    try {
        auto requesting = StreamedReply::get(identityRequest(address));
        reply = co_await std::move(requesting);
    } catch (...) {
        update->progress.setValue(std::nullopt);
        throw;
    }
    if (update->cancels() != cancels)
        co_return;  // cancelled while the answer came
    const auto run =
        std::make_shared<UpdateRun>(shared_from_this(), CloudStatus::downloadingNotam, update, device, std::move(done));
    if (reply->status() < 200 || reply->status() > 299) {
        run->close(downloadFailure(
            QStringLiteral("%1 answered HTTP status %2").arg(shownAddress(address), QString::number(reply->status()))));
        co_return;
    }
    const auto receipt = std::make_shared<Receipt>(
        Receipt{run, update, device->rootPath, name, remote, std::move(writer), reply->contentLength()});
    run->onCancel([weakUpdate = std::weak_ptr<CloudNotamUpdate>(update)] {
        if (const auto update = weakUpdate.lock())
            update->download.reset();
    });
    update->download = std::move(reply);
    update->download->listen({
        .onData = [receipt](const QByteArray& block) { receipt->receive(block); },
        .onDone = [receipt] { toolkit::spawn(finish(receipt)); },
        .onError = [receipt](const QString& error) { receipt->fail(error); },
    });
}

}  // namespace quenmar
