/*
 * Turns a server answer's body into text by the charset its Content-Type names, and for JSON runs
 * that decoding and the parsing on a pool thread so the loop is not held. readDeclaredJson builds
 * on declaredText.
 */
#include "utils/declared_text.h"

#include <QStringDecoder>

#include "toolkit/off_loop.h"
#include "utils/json_reader.h"

namespace quenmar {

namespace {

// The charset parameter of a Content-Type value, or empty.
QByteArray declaredCharset(const QByteArray& contentType) {
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        // Parameter names compare without case, so "Charset=" matches too; the value loses quotes
        // and blanks, so 'charset="ISO-8859-1"' gives ISO-8859-1.
        if (trimmed.toLower().startsWith("charset="))
            return trimmed.mid(8).replace('"', "").trimmed();
    }
    return {};
}

}  // namespace

std::optional<QString> declaredText(const DocumentAnswer& answer) {
    const QByteArray charset = declaredCharset(answer.header("Content-Type"));
    QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData());
    // An unknown charset name leaves the decoder invalid, and UTF-8 takes over rather than failing
    // the answer.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    QString text = decoder.decode(answer.body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QCoro::Task<std::optional<ordered_json>> readDeclaredJson(DocumentAnswer answer) {
    // The answer is moved into the task, so the pool thread works on its own body.
    auto parsing = toolkit::awaitOffLoop([answer = std::move(answer)]() -> std::optional<ordered_json> {
        const std::optional<QString> text = declaredText(answer);
        if (!text)
            return std::nullopt;
        return readJson(text->toUtf8());
    });
    co_return co_await std::move(parsing);
}

}  // namespace quenmar
