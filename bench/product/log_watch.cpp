/*
 * Rereads the log from the end of what was read, appending new bytes.
 */
#include "log_watch.h"

#include <QFile>

namespace bench {

const QByteArray& LogWatch::logged() {
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly) && file.seek(read_.size()))
        read_ += file.readAll();
    return read_;
}

}  // namespace bench
