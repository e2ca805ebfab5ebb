#pragma once

#include <QCoroTask>
#include <QFile>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/completer.h"
#include "utils/streamed_reply.h"

namespace quenmar {

// Brings one remote file into one local file without fetching again what is
// already there and correct. The local file is never trusted blindly: pieces of
// it are compared with the same byte ranges fetched from the server, and an
// incomplete file resumes after the last piece that still matches. One object
// serves one file and one download; it must outlive its running tasks.
class DownloadManager {
public:
    static constexpr qint64 defaultChunkSize = 8192;
    // Receives the absolute file position and the remote length.
    using ProgressCallback = std::function<void(qint64 offset, qint64 total)>;

    // file lies on the volume at volumeRoot, in whose queue its flush waits.
    DownloadManager(QUrl uri, QString volumeRoot, QString file, qint64 chunkSize = defaultChunkSize);
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // True when the local file exists and is a verified complete copy. With
    // findEOF, an incomplete file also gets the position to resume at (offset()).
    // Fails when the server gives no answer.
    QCoro::Task<bool> isComplete(bool findEOF = false);
    // True when the file is complete, already or after the transfer; false when
    // cancelled or when the transfer failed, leaving the bytes written so far.
    // Fails when the server gives no answer before the transfer starts.
    QCoro::Task<bool> download(ProgressCallback onProgress = {});
    // Stops a running transfer, or makes the running check and download stop.
    QCoro::Task<> cancel();

    const QUrl& uri() const { return uri_; }
    const QString& file() const { return file_; }
    qint64 chunkSize() const { return chunkSize_; }
    std::optional<qint64> total() const { return total_; }
    qint64 offset() const { return offset_; }
    // Why the last download ended with false, when it said.
    const std::optional<QString>& failure() const { return failure_; }

private:
    QCoro::Task<QByteArray> fetchChunk(qint64 position);
    QCoro::Task<bool> _compareChunk(QFile& local, qint64 position);
    QCoro::Task<> findResumePosition(QFile& local, qint64 localLength);
    QCoro::Task<bool> transfer(ProgressCallback onProgress);
    // Cuts local to the remote length and flushes it; true once the device holds it.
    QCoro::Task<bool> finish(QFile& local);
    bool sendsRequestedRange(const StreamedReply& reply) const;
    void openLocal(QFile& local, QIODevice::OpenMode mode) const;
    QString baseName() const;
    // A download that ends with false: logs and keeps reason; false.
    bool failed(const QString& reason);
    // The same for a cancel, which is not logged.
    bool cancelledTransfer();

    QUrl uri_;
    QString volume_;
    QString file_;
    qint64 chunkSize_;
    std::optional<qint64> total_;
    qint64 offset_ = 0;
    std::optional<toolkit::Completer<bool>> completer_;
    std::unique_ptr<StreamedReply> subscription_;
    bool cancelled_ = false;
    std::optional<QString> failure_;
};

}  // namespace quenmar
