#pragma once

#include <QByteArray>
#include <QString>

namespace quenmar {

// The file part of a multipart form: sent after the text fields, as
// "application/octet-stream".
struct MultipartFile {
    QString field;
    QByteArray bytes;
    QString fileName;
};

}  // namespace quenmar
