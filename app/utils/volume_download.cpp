/*
 * Streams an HTTP answer into a staged file on a device volume, and commits it only after a 2xx
 * status, a clean end of the body and a length that is not refused. The writer is opened before
 * any request is made. Each block is written and reported to the progress callback, and a
 * completer carries how the body ended (done, a transfer error or a write error) back to the
 * coroutine, which maps it onto toolkit::Error or TransferError.
 */
#include "utils/volume_download.h"

#include "toolkit/completer.h"
#include "toolkit/error.h"
#include "utils/streamed_reply.h"
#include "utils/volume_writer.h"

namespace quenmar {

QCoro::Task<> downloadToVolume(QNetworkRequest request, QString volumeRoot, QString relativePath,
                               DownloadProgress onProgress, TransferLimits limits, EmptyBody empty) {
    // Opened first, so a file that cannot be written costs no download.
    const auto writer = VolumeFileWriter::open(volumeRoot, relativePath);
    if (!writer)
        throw toolkit::Error(QStringLiteral("Cannot write %1 on the volume %2").arg(relativePath, volumeRoot));
    const QString address = shownAddress(request.url());
    const auto reply = co_await StreamedReply::get(std::move(request), limits);
    const int status = reply->status();
    // Any status outside 200..299, for example 404, throws before a single byte is written.
    if (status < 200 || status > 299)
        throw TransferError(QStringLiteral("%1 answered HTTP status %2").arg(address, QString::number(status)), status);

    const std::optional<qint64> total = reply->contentLength();
    qint64 received = 0;
    // Tells a disk failure apart from a network one, since both end through the same completer;
    // the lambdas capture by reference because the coroutine stays suspended on ended until one
    // fires.
    bool writeFailed = false;
    toolkit::Completer<std::optional<QString>> ended;
    reply->listen({
        .onData =
            [&](const QByteArray& block) {
                if (!writer->write(block)) {
                    writeFailed = true;
                    reply->cancel();
                    return ended.complete(writer->errorString());
                }
                received += block.size();
                if (onProgress)
                    onProgress(received, total);
            },
        .onDone = [&] { ended.complete(std::nullopt); },
        .onError = [&](const QString& error) { ended.complete(address + QStringLiteral(": ") + error); },
    });
    if (const std::optional<QString> failure = co_await ended) {
        if (writeFailed)
            throw toolkit::Error(*failure);
        throw TransferError(*failure);
    }
    if (received == 0 && empty == EmptyBody::refused)
        throw TransferError(QStringLiteral("%1 sent an empty file").arg(address));
    auto committing = writer->commit();
    if (!co_await std::move(committing))
        throw toolkit::Error(writer->errorString());
}

}  // namespace quenmar
