#include "updater/updaters/upload_record.h"

#include <QMutex>
#include <algorithm>
#include <set>

#include "cloud/upload_history.h"
#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "toolkit/off_loop.h"
#include "utils/log.h"

namespace quenmar {

struct UploadRecord::Held {
    QString path;
    QMutex lock;
    std::optional<UploadHistory> history;
    // The devices this process uploaded for: their flights are the last a record
    // past its cap gives up.
    std::set<UploadHistory::DeviceId> uploading;

    // Read on first use.
    UploadHistory& loaded() {
        if (!history)
            history = UploadHistory::fromFile(path);
        return *history;
    }

    // Under the lock, as every member below.
    void apply(const Addition& addition) {
        loaded().setAsUploaded(addition.flight, addition.accountId, addition.deviceKey);
        if (addition.accountId)
            uploading.insert({*addition.accountId, addition.deviceKey});
    }
    // Writes the record whole.
    Stored store() {
        try {
            return {loaded().toFile(path, uploading), std::nullopt};
        } catch (...) {
            return {{}, toolkit::describeError(std::current_exception()).text};
        }
    }
};

UploadRecord::UploadRecord(QString path) : held_(std::make_shared<Held>()) {
    held_->path = std::move(path);
    soon_.setSingleShot(true);
    QObject::connect(&soon_, &QTimer::timeout, [this] {
        // A write under way writes again when it ends, if need be.
        if (writing_ == 0 && written_ < added_)
            toolkit::spawn(shared_from_this(), write());
    });
}

QCoro::Task<std::vector<Flight>> UploadRecord::notUploaded(std::vector<Flight> flights,
                                                           std::optional<QString> accountId, QString deviceKey) {
    auto filtering =
        toolkit::awaitOffLoop([held = held_, flights = std::move(flights), accountId = std::move(accountId),
                               deviceKey = std::move(deviceKey)]() mutable {
            const QMutexLocker locked(&held->lock);
            const UploadHistory& history = held->loaded();
            std::erase_if(flights, [&](const Flight& flight) {
                return history.isUploaded(flight.filename, accountId, deviceKey);
            });
            return std::move(flights);
        });
    co_return co_await std::move(filtering);
}

QCoro::Task<> UploadRecord::add(Flight flight, std::optional<QString> accountId, QString deviceKey) {
    const std::uint64_t number = ++additions_;
    const Addition& addition =
        adding_.emplace(number, Addition{std::move(flight), std::move(accountId), std::move(deviceKey)}).first->second;
    auto adding = toolkit::awaitOffLoop([held = held_, addition] {
        const QMutexLocker locked(&held->lock);
        held->apply(addition);
        return true;
    });
    co_await std::move(adding);
    adding_.erase(number);
    ++added_;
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
    const qint64 since = sinceWrite_.isValid() ? sinceWrite_.elapsed() : writeInterval.count();
    soon_.start(std::chrono::milliseconds(std::max<qint64>(0, writeInterval.count() - since)));
}

QCoro::Task<bool> UploadRecord::write() {
    const std::uint64_t covered = added_;
    ++writing_;
    sinceWrite_.start();
    auto writing = toolkit::awaitOffLoop([held = held_] {
        const QMutexLocker locked(&held->lock);
        return held->store();
    });
    const Stored stored = co_await std::move(writing);
    --writing_;
    if (!logged(stored))
        co_return false;
    written_ = std::max(written_, covered);
    if (writing_ == 0 && written_ < added_)
        writeSoon();
    co_return true;
}

void UploadRecord::writeAtExit() {
    if (written_ == added_ && adding_.empty())
        return;
    // Waits for a write under way on the pool: the process ends right after.
    const QMutexLocker locked(&held_->lock);
    // Again, for an addition the pool has not come to: recording a flight twice
    // changes nothing.
    for (const auto& [number, addition] : adding_)
        held_->apply(addition);
    logged(held_->store());
}

bool UploadRecord::logged(const Stored& stored) {
    for (const QString& note : stored.notes)
        logUpdaters(note);
    if (stored.error)
        logUpdaters(*stored.error);
    return !stored.error;
}

}  // namespace quenmar
