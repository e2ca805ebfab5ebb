#include "cloud/multipart_body.h"

#include <QRandomGenerator>

namespace quenmar {

namespace {

// Quotes a name for a Content-Disposition parameter the way browsers encode
// form names, so a name cannot break out of its quotes.
QByteArray quotedParameter(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

}  // namespace

MultipartBody::MultipartBody() {
    // 128 random bits: no part's content will hold it.
    quint64 random[2];
    QRandomGenerator::system()->fillRange(random);
    boundary_ = "quenmar-" + QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
}

void MultipartBody::addField(const QString& name, const QString& value) {
    addPart("Content-Disposition: form-data; name=" + quotedParameter(name), value.toUtf8());
}

void MultipartBody::addFile(const MultipartFile& file) {
    addPart("Content-Disposition: form-data; name=" + quotedParameter(file.field) +
                "; filename=" + quotedParameter(file.fileName) + "\r\nContent-Type: application/octet-stream",
            file.bytes);
}

QByteArray MultipartBody::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

QByteArray MultipartBody::bytes() const { return parts_ + "--" + boundary_ + "--\r\n"; }

void MultipartBody::addPart(const QByteArray& headers, const QByteArray& body) {
    parts_ += "--" + boundary_ + "\r\n" + headers + "\r\n\r\n" + body + "\r\n";
}

}  // namespace quenmar
