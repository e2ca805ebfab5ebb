#include "utils/volume_download.h"

#include "toolkit/completer.h"
#include "toolkit/error.h"
#include "utils/network.h"
#include "utils/streamed_reply.h"
#include "utils/volume_writer.h"

namespace quenmar {

QCoro::Task<> downloadToVolume(QNetworkRequest request, QString volumeRoot, QString relativePath) {
    const auto writer = VolumeFileWriter::open(volumeRoot, relativePath);
    if (!writer)
        throw toolkit::Error(QStringLiteral("Cannot write %1 on the volume %2").arg(relativePath, volumeRoot));
    const QString address = shownAddress(request.url());
    const auto reply = co_await StreamedReply::get(std::move(request));
    const int status = reply->status();
    if (status < 200 || status > 299)
        throw TransferError(QStringLiteral("%1 answered HTTP status %2").arg(address).arg(status), status);

    toolkit::Completer<std::optional<QString>> ended;
    bool writeFailed = false;
    StreamedReply& stream = *reply;
    reply->listen({
        .onData =
            [&writer = *writer, &stream, &writeFailed, ended](const QByteArray& block) mutable {
                if (writer.write(block))
                    return;
                writeFailed = true;
                stream.cancel();
                ended.complete(writer.errorString());
            },
        .onDone = [ended]() mutable { ended.complete(std::nullopt); },
        .onError = [ended, address](const QString& error) mutable { ended.complete(address + QStringLiteral(": ") + error); },
    });
    if (const std::optional<QString> failure = co_await ended) {
        if (writeFailed)
            throw toolkit::Error(*failure);
        throw TransferError(*failure);
    }
    if (!writer->commit())
        throw toolkit::Error(writer->errorString());
}

}  // namespace quenmar
