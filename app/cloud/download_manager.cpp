#include "cloud/download_manager.h"

#include <QCoroNetworkReply>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/off_loop.h"
#include "utils/device_flush.h"
#include "utils/held_files.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/system_error.h"
#include "utils/transfer_limiter.h"

namespace quenmar {

namespace {

QByteArray rangeHeader(qint64 first, qint64 last) {
    return "bytes=" + QByteArray::number(first) + '-' + QByteArray::number(last);
}

}  // namespace

DownloadManager::DownloadManager(QUrl uri, QString volumeRoot, QString file, qint64 chunkSize)
    : uri_(std::move(uri)), volume_(std::move(volumeRoot)), file_(std::move(file)), chunkSize_(chunkSize) {}

QString DownloadManager::baseName() const { return QFileInfo(file_).fileName(); }

void DownloadManager::openLocal(QFile& local, QIODevice::OpenMode mode) const {
    if (!local.open(mode))
        throw toolkit::Error(QStringLiteral("Cannot open %1 (%2)").arg(file_, local.errorString()));
}

QCoro::Task<bool> DownloadManager::isComplete(bool findEOF) {
    // Only a cancel from before this check is forgotten; one that arrives while
    // the server answers still stops the download.
    cancelled_ = false;
    // An error page's length is not the file's: only a 2xx answer counts.
    const DocumentAnswer head = co_await requestDocument(identityRequest(uri_), "HEAD", {});
    requireSuccess(head, uri_);
    bool numeric = false;
    const qint64 length = head.header("content-length").trimmed().toLongLong(&numeric);
    total_ = numeric && length >= 0 ? std::optional<qint64>(length) : std::nullopt;
    offset_ = 0;

    const QFileInfo info(file_);
    if (!info.exists())
        co_return false;
    logUpdaters(QStringLiteral("Found existing ") + info.fileName());
    const qint64 localLength = info.size();
    const FileHold held(volume_, file_);
    QFile local(file_);
    if (total_ == localLength) {
        openLocal(local, QIODevice::ReadOnly);
        // A file shorter than one piece is compared whole.
        std::vector<qint64> positions{0};
        if (*total_ >= chunkSize_)
            positions = {0, *total_ / 2, *total_ - chunkSize_};
        for (const qint64 position : positions) {
            const bool matches = co_await _compareChunk(local, position);
            if (!matches)
                co_return false;
        }
        logUpdaters(QStringLiteral("File %1 verified").arg(info.fileName()));
        co_return true;
    }
    logUpdaters(QStringLiteral("Expected %1, have %2 length")
                    .arg(total_ ? QString::number(*total_) : QStringLiteral("null"))
                    .arg(localLength));
    // A local file longer than the remote one starts again at 0: resuming in it
    // would put the offset past the remote end.
    if (findEOF && total_ && localLength < *total_) {
        openLocal(local, QIODevice::ReadOnly);
        co_await findResumePosition(local, localLength);
    }
    co_return false;
}

QCoro::Task<QByteArray> DownloadManager::fetchChunk(qint64 position) {
    QNetworkRequest request = identityRequest(uri_);
    request.setRawHeader("range", rangeHeader(position, position + chunkSize_ - 1));
    ReplyPtr reply(network().get(request));
    QByteArray body;
    QNetworkReply* raw = reply.get();
    // A silent or dripping server must not hold the check. The abort waits for a
    // later turn of the loop, outside the limiter's own call.
    std::optional<QString> failure;
    const TransferLimits document = documentLimits();
    const TransferLimiter limiter(*raw, {document.stall, document.total, std::nullopt},
                                  [raw, &failure](const QString& reason) {
                                      failure = reason;
                                      QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
                                  });
    // A server that ignores the range sends the whole file; once the answer is
    // longer than a piece it cannot match, so stop reading there.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &body, limit = chunkSize_] {
        body += raw->readAll();
        if (body.size() > limit)
            raw->abort();
    });
    co_await raw;
    if (failure)
        throw TransferError(*failure);
    if (reply->isOpen())
        body += reply->readAll();
    throwIfUnanswered(*reply);
    co_return body;
}

QCoro::Task<bool> DownloadManager::_compareChunk(QFile& local, qint64 position) {
    const QByteArray remote = co_await fetchChunk(position);
    QByteArray own;
    if (local.seek(position))
        own = local.read(chunkSize_);
    if (own.size() != remote.size()) {
        logUpdaters(QStringLiteral("Read byte count (%1) do not match fetched byte count (%2)")
                        .arg(own.size())
                        .arg(remote.size()));
        co_return false;
    }
    if (own != remote) {
        logUpdaters(QStringLiteral("Segment %1-%2 does not match").arg(position).arg(position + chunkSize_ - 1));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> DownloadManager::findResumePosition(QFile& local, qint64 localLength) {
    // From the local end backwards: the first piece that still matches is
    // fetched again and everything after it.
    for (qint64 i = 0; i < 5; ++i) {
        const qint64 position = localLength - i * chunkSize_;
        if (position <= 0)
            break;
        bool stop = cancelled_;
        if (!stop)
            stop = co_await _compareChunk(local, position);
        if (stop) {
            offset_ = position;
            break;
        }
    }
}

QCoro::Task<bool> DownloadManager::download(ProgressCallback onProgress) {
    failure_.reset();
    const bool complete = co_await isComplete(true);
    if (complete)
        co_return true;
    if (cancelled_)
        co_return cancelledTransfer();
    if (!total_)
        co_return failed(QStringLiteral("Unknown length of %1, not downloading").arg(baseName()));
    co_return co_await transfer(std::move(onProgress));
}

bool DownloadManager::sendsRequestedRange(const StreamedReply& reply) const {
    if (reply.status() != 206)
        return false;
    static const QRegularExpression contentRange(QStringLiteral(R"(^\s*bytes\s+(\d+)-(\d+)/(\d+|\*)\s*$)"));
    const auto match = contentRange.match(QString::fromLatin1(reply.header("content-range")));
    if (!match.hasMatch() || match.captured(1).toLongLong() != offset_)
        return false;
    // A file that changed since the length was asked for would end up mixed.
    return match.captured(3) == QLatin1String("*") || match.captured(3).toLongLong() == *total_;
}

QCoro::Task<bool> DownloadManager::transfer(ProgressCallback onProgress) {
    const qint64 total = *total_;
    const FileHold held(volume_, file_);
    QFile local(file_);
    if (offset_ >= total) {  // an empty remote file: nothing to fetch
        openLocal(local, QIODevice::ReadWrite);
        co_return co_await finish(local);
    }
    QNetworkRequest request = identityRequest(uri_);
    request.setRawHeader("range", rangeHeader(offset_, total));
    auto reply = co_await StreamedReply::get(request);
    if (cancelled_)
        co_return cancelledTransfer();
    if (!sendsRequestedRange(*reply))
        co_return failed(QStringLiteral("Server did not send %1 from byte %2 (status %3)")
                             .arg(baseName(), QString::number(offset_), QString::number(reply->status())));
    // Unbuffered, so a failing write (a removed volume) shows at that block.
    openLocal(local, QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!local.seek(offset_))
        throw toolkit::Error(QStringLiteral("Cannot seek in %1 (%2)").arg(file_, local.errorString()));

    subscription_ = std::move(reply);
    completer_.emplace();
    // Whatever ends this coroutine, the body must stop reaching the file.
    const auto stop = qScopeGuard([this] { subscription_->cancel(); });
    subscription_->listen({
        .onData =
            [this, &local, &onProgress, total](const QByteArray& block) {
                // Nothing beyond the length HEAD gave reaches the file.
                if (block.size() > total - offset_) {
                    completer_->complete(
                        failed(QStringLiteral("Download of %1 went past its %2 bytes").arg(baseName()).arg(total)));
                    subscription_->cancel();
                    return;
                }
                if (local.write(block) != block.size()) {
                    completer_->complete(
                        failed(QStringLiteral("Error writing %1 (%2)").arg(baseName(), local.errorString())));
                    subscription_->cancel();
                    return;
                }
                offset_ = local.pos();
                if (onProgress)
                    onProgress(offset_, total);
            },
        .onDone = [this] { completer_->complete(true); },
        .onError =
            [this](const QString& error) {
                completer_->complete(failed(QStringLiteral("Error downloading %1 (%2)").arg(baseName(), error)));
            },
    });
    const bool ended = co_await *completer_;
    if (!ended)
        co_return false;
    if (offset_ != total)
        co_return failed(QStringLiteral("Download of %1 ended at byte %2 of %3")
                             .arg(baseName(), QString::number(offset_), QString::number(total)));
    co_return co_await finish(local);
}

QCoro::Task<bool> DownloadManager::finish(QFile& local) {
    // A longer, older file must not keep its tail behind the new content.
    if (!local.resize(*total_))
        co_return failed(QStringLiteral("Cannot set the length of %1 (%2)").arg(baseName(), local.errorString()));
    // Complete only once the device holds it; the device takes its time off the loop.
    auto flushing = toolkit::awaitDeviceWork(
        volume_, [descriptor = local.handle(), path = file_] { return flushDescriptor(descriptor, path); });
    if (const int error = co_await std::move(flushing))
        co_return failed(QStringLiteral("Cannot flush %1 (%2)").arg(baseName(), systemErrorText(error)));
    co_return true;
}

bool DownloadManager::failed(const QString& reason) {
    logUpdaters(reason);
    failure_ = reason;
    return false;
}

bool DownloadManager::cancelledTransfer() {
    failure_ = QStringLiteral("%1 cancelled").arg(baseName());
    return false;
}

QCoro::Task<> DownloadManager::cancel() {
    if (subscription_ && completer_ && !completer_->isCompleted()) {
        // The transfer ends with false once the file is closed.
        completer_->complete(cancelledTransfer());
        subscription_->cancel();
    } else {
        cancelled_ = true;
    }
    co_return;
}

}  // namespace quenmar
