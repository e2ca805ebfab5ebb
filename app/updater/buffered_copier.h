#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <functional>
#include <memory>

namespace quenmar {

// Writes a buffer that is already in memory into an open file on a device
// volume, 2048 bytes at a time, one chunk per turn of the event loop, so the
// loop stays free and a cancel can stop the copy between chunks. One copier
// serves one copy.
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

    // Starts writing data from index offset at the file's current position and
    // returns at once. Exactly one of onDone, onCancel and onError ends the copy,
    // and the file is closed by then. The copy shares data, it does not copy it.
    void write(std::shared_ptr<QFileDevice> file, QByteArray data, qint64 offset, Callbacks callbacks = {});
    // Stops the copy after the chunk being written.
    bool cancel();
    bool cancelled() const { return *cancelled_; }

private:
    // Shared with the running copy, which may outlive the copier.
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
};

}  // namespace quenmar
