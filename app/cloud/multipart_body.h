#pragma once

#include <QByteArray>
#include <QString>

#include "cloud/multipart_file.h"

namespace quenmar {

// A multipart/form-data body built in memory, so that it goes out through the
// guarded request like any other body. Parts are sent in the order added.
class MultipartBody {
public:
    // With a fresh random boundary.
    MultipartBody();

    void addField(const QString& name, const QString& value);
    void addFile(const MultipartFile& file);

    // "multipart/form-data; boundary=...".
    QByteArray contentType() const;
    // The parts and the closing boundary.
    QByteArray bytes() const;

private:
    void addPart(const QByteArray& headers, const QByteArray& body);

    QByteArray boundary_;
    QByteArray parts_;
};

}  // namespace quenmar
