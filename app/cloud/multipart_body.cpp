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

MultipartBody::MultipartBody() : form_(std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType)) {
    // 128 random bits: no part's content will hold it.
    quint64 random[2];
    QRandomGenerator::system()->fillRange(random);
    form_->setBoundary("quenmar-" + QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
}

void MultipartBody::addField(const QString& name, const QString& value) {
    addPart("form-data; name=" + quotedParameter(name), value.toUtf8());
}

void MultipartBody::addFile(const MultipartFile& file) {
    addPart("form-data; name=" + quotedParameter(file.field) + "; filename=" + quotedParameter(file.fileName),
            file.bytes, "application/octet-stream");
}

QByteArray MultipartBody::contentType() const { return "multipart/form-data; boundary=" + form_->boundary(); }

std::unique_ptr<QHttpMultiPart> MultipartBody::take() { return std::move(form_); }

void MultipartBody::addPart(const QByteArray& disposition, const QByteArray& body, const QByteArray& type) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", disposition);
    if (!type.isEmpty())
        part.setRawHeader("Content-Type", type);
    // Shared, not copied: Qt reads it as the request goes out.
    part.setBody(body);
    form_->append(part);
}

}  // namespace quenmar
