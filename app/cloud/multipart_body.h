#pragma once

#include <QByteArray>
#include <QHttpMultiPart>
#include <QString>
#include <memory>

#include "cloud/multipart_file.h"

namespace quenmar {

// A multipart/form-data body that goes out through the guarded request like any
// other body, read part by part as the request is sent: the parts share their bytes
// and are never copied into one buffer (a flight may take 64 MiB). Parts are sent
// in the order added.
class MultipartBody {
public:
    // With a fresh random boundary.
    MultipartBody();

    void addField(const QString& name, const QString& value);
    void addFile(const MultipartFile& file);

    // "multipart/form-data; boundary=...".
    QByteArray contentType() const;
    // The parts and the closing boundary, to be sent once.
    std::unique_ptr<QHttpMultiPart> take();

private:
    // type: the part's Content-Type, none when empty.
    void addPart(const QByteArray& disposition, const QByteArray& body, const QByteArray& type = {});

    std::unique_ptr<QHttpMultiPart> form_;
};

}  // namespace quenmar
