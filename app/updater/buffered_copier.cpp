#include "updater/buffered_copier.h"

#include <algorithm>

#include "toolkit/error_zone.h"
#include "toolkit/every_turn.h"
#include "utils/volume_writer.h"

namespace quenmar {

namespace {

// How far the file may run ahead of the device before its write-back is started:
// the final flush then has at most about this much left to wait for.
constexpr qint64 kWriteBackStep = qint64(1) << 20;

struct Copy {
    std::shared_ptr<VolumeFileWriter> file;
    QByteArray data;
    BufferedCopier::Callbacks callbacks;
    std::shared_ptr<bool> cancelled;
    qint64 offset;             // of the chunk to write, or of the one written last
    bool written = false;      // the chunk at offset is in the file
    qint64 writeBackFrom = 0;  // where the next write-back starts
    bool writingBack = false;  // one write-back at a time
};

// A failing callback goes to the error zone and does not stop the copy.
template <typename Callback, typename... Args>
void call(const Callback& callback, Args... args) {
    if (callback)
        toolkit::runGuarded([&] { callback(args...); });
}

// An uncommitted file is removed once the last holder of the copy lets it go.
void fail(const Copy& copy, const QString& error) { call(copy.callbacks.onError, error); }

// The device takes its time with the flush: it runs off the loop, which stays free.
QCoro::Task<> finish(std::shared_ptr<Copy> copy) {
    if (*copy->cancelled) {
        call(copy->callbacks.onCancel);
        co_return;
    }
    auto committing = copy->file->commit();
    if (co_await std::move(committing))
        call(copy->callbacks.onDone);
    else
        fail(*copy, copy->file->errorString());
}

QCoro::Task<> writeBack(std::shared_ptr<Copy> copy) {
    auto starting = copy->file->startWriteBack();
    co_await std::move(starting);
    copy->writingBack = false;
}

// Starts the device's write-back of what the copy has written so far.
void writeBehind(const std::shared_ptr<Copy>& copy, qint64 end) {
    if (copy->writingBack || end - copy->writeBackFrom < kWriteBackStep)
        return;
    copy->writingBack = true;
    copy->writeBackFrom = end;
    toolkit::spawn(writeBack(copy));
}

// One turn of the copy: after a written chunk, the next one or the end.
bool step(const std::shared_ptr<Copy>& copy) {
    const qint64 size = copy->data.size();
    if (copy->written) {
        if (copy->offset + BufferedCopier::chunkSize >= size || *copy->cancelled) {
            toolkit::spawn(finish(copy));
            return false;
        }
        copy->offset += BufferedCopier::chunkSize;
    }
    call(copy->callbacks.onProgress, copy->offset);
    const qint64 start = std::clamp<qint64>(copy->offset, 0, size);
    const qint64 end = std::min(start + BufferedCopier::chunkSize, size);
    if (!copy->file->write(QByteArray::fromRawData(copy->data.constData() + start, end - start))) {
        fail(*copy, copy->file->errorString());
        return false;
    }
    copy->written = true;
    writeBehind(copy, end);
    return true;
}

}  // namespace

void BufferedCopier::write(std::shared_ptr<VolumeFileWriter> file, QByteArray data, qint64 offset,
                           Callbacks callbacks) {
    auto copy =
        std::make_shared<Copy>(Copy{std::move(file), std::move(data), std::move(callbacks), cancelled_, offset});
    // Each chunk on a turn of its own, so the loop handles everything else between chunks.
    toolkit::everyTurn([copy] { return step(copy); });
}

bool BufferedCopier::cancel() {
    *cancelled_ = true;
    return true;
}

}  // namespace quenmar
