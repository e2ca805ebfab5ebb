#include "utils/record_file.h"

#include <QSaveFile>

#include "toolkit/error.h"

namespace quenmar {

void writeRecordFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw toolkit::Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace quenmar
