#pragma once

#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>

namespace quenmar {

// Streams the answer to request into the file relativePath of the volume at
// volumeRoot: under a temporary name beside it, renamed over the target once the
// whole body is there. Raises TransferError on no answer, a status outside
// 200..299 and a broken transfer, and toolkit::Error when the volume refuses the
// file or a write fails; nothing of a failed download is left on the volume.
QCoro::Task<> downloadToVolume(QNetworkRequest request, QString volumeRoot, QString relativePath);

}  // namespace quenmar
