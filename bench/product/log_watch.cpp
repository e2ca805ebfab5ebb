#include "log_watch.h"

#include <QFile>

namespace bench {

bool LogWatch::has(const QByteArray& text) {
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly) && file.seek(read_.size()))
        read_ += file.readAll();
    return read_.contains(text);
}

}  // namespace bench
