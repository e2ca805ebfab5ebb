#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace quenmar {

class VolumeFileWriter;

// Writes a buffer that is already in memory into a file on a device volume,
// 2048 bytes at a time, one chunk per turn of the event loop, so the loop stays
// free and a cancel can stop the copy between chunks. The file replaces its
// target only when the copy is done: a cancelled or failed copy leaves the old
// file as it was and no partial one. One copier serves one copy.
class BufferedCopier {
public:
    static constexpr qint64 chunkSize = 2048;

    struct Callbacks {
        std::function<void()> onCancel;
        std::function<void()> onDone;
        std::function<void(const QString& error)> onError;
        // The start offset of each chunk, before it is written.
        std::function<void(qint64 offset)> onProgress;
    };

    // Starts writing data from index offset into the file and returns at once.
    // Exactly one of onDone, onCancel and onError ends the copy; by then the file
    // is committed (done) or dropped. The copy shares data, it does not copy it.
    void write(std::shared_ptr<VolumeFileWriter> file, QByteArray data, qint64 offset, Callbacks callbacks = {});
    // Stops the copy after the chunk being written.
    bool cancel();
    bool cancelled() const { return *cancelled_; }

private:
    // Shared with the running copy, which may outlive the copier.
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
};

}  // namespace quenmar
