#include "updater/updaters/upload_record.h"

#include <QMutex>
#include <algorithm>
#include <set>

#include "cloud/upload_history.h"
#include "toolkit/error_zone.h"
#include "toolkit/off_loop.h"
#include "utils/record_file.h"

namespace quenmar {

struct UploadRecord::Held {
    QString path;
    QMutex lock;
    std::optional<UploadHistory> history;
    // The devices this process uploaded for: their flights are the last a record
    // past its cap gives up.
    std::set<UploadHistory::DeviceId> uploading;
    // The newest addition in history.
    std::uint64_t taken = 0;

    // Read on first use.
    UploadHistory& loaded() {
        if (!history)
            history = UploadHistory::fromFile(path);
        return *history;
    }

    // Under the lock, as every member below. Takes the additions history lacks, then
    // writes it whole.
    RecordWritten write(const std::vector<Addition>& additions) {
        for (const Addition& addition : additions) {
            if (addition.number <= taken)
                continue;
            loaded().setAsUploaded(addition.flight, addition.accountId, addition.deviceKey);
            if (addition.accountId)
                uploading.insert({*addition.accountId, addition.deviceKey});
            taken = addition.number;
        }
        return tryRecordWrite([this] { return loaded().toFile(path, uploading); });
    }
};

UploadRecord::UploadRecord(QString path) : held_(std::make_shared<Held>()) { held_->path = std::move(path); }

QCoro::Task<std::vector<Flight>> UploadRecord::notUploaded(std::vector<Flight> flights,
                                                           std::optional<QString> accountId, QString deviceKey) {
    std::set<QString> pending;
    for (const Addition& addition : pending_) {
        if (addition.accountId == accountId && addition.deviceKey == deviceKey)
            pending.insert(addition.flight.filename);
    }
    auto filtering =
        toolkit::awaitOffLoop([held = held_, flights = std::move(flights), pending = std::move(pending),
                               accountId = std::move(accountId), deviceKey = std::move(deviceKey)]() mutable {
            const QMutexLocker locked(&held->lock);
            const UploadHistory& history = held->loaded();
            std::erase_if(flights, [&](const Flight& flight) {
                return pending.contains(flight.filename) || history.isUploaded(flight.filename, accountId, deviceKey);
            });
            return std::move(flights);
        });
    co_return co_await std::move(filtering);
}

void UploadRecord::add(Flight flight, std::optional<QString> accountId, QString deviceKey) {
    pending_.push_back({++added_, std::move(flight), std::move(accountId), std::move(deviceKey)});
    writeSoon();
}

QCoro::Task<bool> UploadRecord::flush() {
    // A write under way may have begun before the last flight came: this one waits
    // for its lock behind it.
    if (written_ == added_)
        co_return true;
    co_return co_await write();
}

void UploadRecord::writeSoon() {
    if (soon_.isActive())
        return;
    toolkit::Scheduler& scheduler = toolkit::Scheduler::instance();
    const toolkit::Duration since = lastWrite_ ? scheduler.now() - *lastWrite_ : writeInterval;
    soon_ = scheduler.singleShot(std::max(toolkit::Duration{0}, writeInterval - since), [this] {
        // A write under way writes again when it ends, if need be.
        if (writing_ == 0 && written_ < added_)
            toolkit::spawn(shared_from_this(), write());
    });
}

QCoro::Task<bool> UploadRecord::write() {
    const std::uint64_t covered = added_;
    ++writing_;
    lastWrite_ = toolkit::Scheduler::instance().now();
    auto writing = toolkit::awaitOffLoop([held = held_, additions = pending_] {
        const QMutexLocker locked(&held->lock);
        return held->write(additions);
    });
    const RecordWritten written = co_await std::move(writing);
    --writing_;
    // In the record in memory now, whether or not the file took them.
    std::erase_if(pending_, [covered](const Addition& addition) { return addition.number <= covered; });
    if (!written.logged())
        co_return false;
    written_ = std::max(written_, covered);
    if (writing_ == 0 && written_ < added_)
        writeSoon();
    co_return true;
}

void UploadRecord::writeAtExit() {
    if (written_ == added_)
        return;
    // Waits for a write under way on the pool: the process ends right after.
    const QMutexLocker locked(&held_->lock);
    held_->write(pending_).logged();
}

}  // namespace quenmar
