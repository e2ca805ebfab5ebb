#include "utils/record_writes.h"

#include <QMutex>

#include <utility>

#include "toolkit/completer.h"
#include "toolkit/error_zone.h"
#include "toolkit/off_loop.h"

namespace quenmar {

struct RecordWrites::File {
    File(RecordPlace place, bool damaged) : place(std::move(place)), damaged(damaged) {}

    RecordPlace place;
    bool damaged;
    QMutex lock;
    // The newest content in the file.
    std::uint64_t written = 0;

    // Under the lock.
    Outcome store(std::uint64_t content, const QByteArray& bytes) {
        // A later content is there already: the one written as the process ended.
        if (content <= written)
            return {};
        return {tryRecordWrite([&] {
            QStringList notes = writeRecord(place, bytes, damaged);
            damaged = false;
            written = content;
            return notes;
        })};
    }
};

RecordWrites::RecordWrites(RecordPlace place, bool damaged, Done done)
    : file_(std::make_shared<File>(std::move(place), damaged)), done_(std::move(done)) {}

std::uint64_t RecordWrites::write(QByteArray bytes) {
    newest_ = std::move(bytes);
    ++given_;
    if (!std::exchange(writing_, true)) {
        // On a later turn: a pool that is done before the task waits for it would
        // otherwise tell done before the caller has the number.
        toolkit::postToLoop([self = shared_from_this()] { toolkit::spawn(self, self->writeNewest()); });
    }
    return given_;
}

QCoro::Task<> RecordWrites::writeNewest() {
    while (taken_ < given_) {
        const std::uint64_t content = taken_ = given_;
        auto storing = toolkit::awaitOffLoop([file = file_, content, bytes = newest_] {
            const QMutexLocker locked(&file->lock);
            return file->store(content, bytes);
        });
        const Outcome outcome = co_await std::move(storing);
        toolkit::runGuarded([&] { done_(content, outcome); });
    }
    writing_ = false;
}

void RecordWrites::writeAtExit() {
    // Waits for a write under way on the pool: the process ends right after.
    const QMutexLocker locked(&file_->lock);
    if (file_->written == given_)
        return;
    Outcome outcome = file_->store(given_, newest_);
    outcome.atExit = true;
    toolkit::runGuarded([&] { done_(given_, outcome); });
}

}  // namespace quenmar
