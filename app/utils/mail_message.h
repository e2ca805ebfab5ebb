#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace quenmar {

struct MailAttachment {
    QString filename;
    QByteArray bytes;
    QByteArray type = "application/octet-stream";
};

// A mail with a text and attachments, as it goes to SMTP.
struct MailMessage {
    QString senderName;
    QString senderAddress;
    QStringList recipients;
    QString subject;
    QString text;
    QList<MailAttachment> attachments;
    QDateTime date = QDateTime::currentDateTime();

    // The header lines From, To, Subject and Date. No text can add a line: a name
    // or subject that is not plain printable ASCII goes as RFC 2047 encoded words,
    // and an address holding a line break or another control character raises,
    // here and in the two below.
    QList<QByteArray> headerLines() const;
    // The addresses of MAIL FROM and RCPT TO, in angle brackets.
    QByteArray envelopeSender() const;
    QList<QByteArray> envelopeRecipients() const;
};

// Whether an address can go into a header line or an SMTP command as it is: it
// holds no line break or other control character.
bool isSafeMailAddress(const QString& address);

}  // namespace quenmar
