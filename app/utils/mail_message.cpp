/*
 * Builds the header lines and SMTP envelope addresses of a MailMessage so that no field can start
 * a header line of its own. A name or subject of printable ASCII goes as it is, the name quoted;
 * any other goes as RFC 2047 Base64 encoded words. An address is put in angle brackets as UTF-8
 * only after isSafeMailAddress passes it, else it raises.
 */
#include "utils/mail_message.h"

#include "toolkit/error.h"

namespace quenmar {

namespace {

// Printable ASCII is 0x20 (space) to 0x7e; a tab, DEL or any non-ASCII character sends the text to
// encodedWords.
bool isPlainText(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// RFC 2047 "B" encoded words, each at most 75 characters, never splitting a character.
QByteArray encodedWords(const QString& text) {
    // 45 bytes make exactly 60 Base64 characters with no padding; with the 10 of "=?UTF-8?B?" and
    // the 2 of "?=" a word is 72 characters, within the limit of 75.
    constexpr qsizetype bytesPerWord = 45;  // 60 Base64 characters, plus 12 of the frame
    QList<QByteArray> words;
    QByteArray piece;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken whole so its UTF-8 bytes stay in one word; a high surrogate at
        // the very end is taken alone.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(i, length).toUtf8();
        i += length - 1;
        // A character whose bytes would pass 45 closes the word first, so a word may hold fewer
        // than 45 bytes but never a part of a character.
        if (piece.size() + character.size() > bytesPerWord) {
            words.append("=?UTF-8?B?" + piece.toBase64() + "?=");
            piece.clear();
        }
        piece += character;
    }
    // An empty text still gives one encoded word, so the header is never left without one.
    if (!piece.isEmpty() || words.isEmpty())
        words.append("=?UTF-8?B?" + piece.toBase64() + "?=");
    return words.join(' ');
}

QByteArray headerText(const QString& text) { return isPlainText(text) ? text.toLatin1() : encodedWords(text); }

QByteArray displayName(const QString& name) {
    if (!isPlainText(name))
        return encodedWords(name);
    QString quoted = name;
    // Backslashes are doubled before quotes are escaped, so the backslashes added for the quotes
    // are not doubled again.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return '"' + quoted.toLatin1() + '"';
}

QByteArray address(const QString& text) {
    if (!isSafeMailAddress(text))
        throw toolkit::Error(QStringLiteral("A mail address holds a line break or a control character"));
    return '<' + text.toUtf8() + '>';
}

}  // namespace

// Unlike isPlainText, non-ASCII is allowed here; only control characters and the Unicode line and
// paragraph separators are refused.
bool isSafeMailAddress(const QString& address) {
    for (const QChar c : address)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

QList<QByteArray> MailMessage::headerLines() const {
    return {
        "From: " + displayName(senderName) + ' ' + envelopeSender(),
        "To: " + envelopeRecipients().join(", "),
        "Subject: " + headerText(subject),
        "Date: " + date.toString(Qt::RFC2822Date).toLatin1(),
    };
}

QByteArray MailMessage::envelopeSender() const { return address(senderAddress); }

QList<QByteArray> MailMessage::envelopeRecipients() const {
    QList<QByteArray> addresses;
    for (const QString& recipient : recipients)
        addresses.append(address(recipient));
    return addresses;
}

}  // namespace quenmar
