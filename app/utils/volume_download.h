#pragma once

#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <functional>
#include <optional>

#include "utils/network.h"

namespace quenmar {

// Bytes received so far, and the length the server announced when it did.
using DownloadProgress = std::function<void(qint64 received, std::optional<qint64> total)>;

// What an answer without a body gives: an empty file, or a failed download (for
// files that cannot be empty, such as an installer).
enum class EmptyBody { written, refused };

// Streams the answer to request into the file relativePath of the volume at
// volumeRoot: under a temporary name beside it, renamed over the target once the
// whole body is there. Raises TransferError on no answer, a status outside
// 200..299, an empty body that is refused and a broken transfer or one beyond the
// limits (of another length than limits.announced among them), and toolkit::Error when the volume refuses the file or a
// write fails; nothing of a failed download is left on the volume.
QCoro::Task<> downloadToVolume(QNetworkRequest request, QString volumeRoot, QString relativePath,
                               DownloadProgress onProgress = {}, TransferLimits limits = fileLimits(),
                               EmptyBody empty = EmptyBody::written);

}  // namespace quenmar
