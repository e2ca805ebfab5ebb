#pragma once

#include <QByteArray>
#include <QString>

namespace quenmar {

// Replaces the whole content of a small record file. The bytes go to a temporary
// file next to it that is renamed over it only once complete, so a crash or a full
// disk mid-write leaves the old file in place. Raises toolkit::Error on failure.
void writeRecordFile(const QString& path, const QByteArray& bytes);

}  // namespace quenmar
