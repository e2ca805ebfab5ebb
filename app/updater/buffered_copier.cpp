#include "updater/buffered_copier.h"

#include <algorithm>

#include "toolkit/completer.h"
#include "toolkit/error_zone.h"
#include "utils/volume_writer.h"

namespace quenmar {

namespace {

struct Copy {
    std::shared_ptr<VolumeFileWriter> file;
    QByteArray data;
    BufferedCopier::Callbacks callbacks;
    std::shared_ptr<bool> cancelled;
};

// A failing callback goes to the error zone and does not stop the copy.
template <typename Callback, typename... Args>
void call(const Callback& callback, Args... args) {
    if (callback)
        toolkit::runGuarded([&] { callback(args...); });
}

// An uncommitted file is removed once the last holder of the copy lets it go.
void fail(const Copy& copy, const QString& error) { call(copy.callbacks.onError, error); }

void finish(const Copy& copy) {
    if (*copy.cancelled)
        return call(copy.callbacks.onCancel);
    if (!copy.file->commit())
        return fail(copy, copy.file->errorString());
    call(copy.callbacks.onDone);
}

void writeChunk(std::shared_ptr<const Copy> copy, qint64 offset) {
    call(copy->callbacks.onProgress, offset);
    const qint64 size = copy->data.size();
    const qint64 start = std::clamp<qint64>(offset, 0, size);
    const qint64 length = std::min(start + BufferedCopier::chunkSize, size) - start;
    if (!copy->file->write(QByteArray::fromRawData(copy->data.constData() + start, length)))
        return fail(*copy, copy->file->errorString());
    // The next step runs on a later turn of the loop.
    toolkit::postToLoop([copy, offset] {
        if (offset + BufferedCopier::chunkSize < copy->data.size() && !*copy->cancelled)
            writeChunk(copy, offset + BufferedCopier::chunkSize);
        else
            finish(*copy);
    });
}

}  // namespace

void BufferedCopier::write(std::shared_ptr<VolumeFileWriter> file, QByteArray data, qint64 offset,
                           Callbacks callbacks) {
    auto copy = std::make_shared<const Copy>(Copy{std::move(file), std::move(data), std::move(callbacks), cancelled_});
    toolkit::postToLoop([copy, offset] { writeChunk(copy, offset); });
}

bool BufferedCopier::cancel() {
    *cancelled_ = true;
    return true;
}

}  // namespace quenmar
