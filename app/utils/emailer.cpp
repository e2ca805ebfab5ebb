/*
 * Sends a support report made of the user's text and, optionally, the log file over SMTP, with
 * server settings fetched once per Emailer. send first obtains the configuration through
 * _getConfig, which downloads the enciphered text, deciphers it on a pool thread and checks it; a
 * failure there makes send answer false. SMTP failures are logged and also give false, while other
 * errors leave send.
 */
#include "utils/emailer.h"

#include "toolkit/off_loop.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/record_file.h"
#include "utils/server_config.h"
#include "utils/smtp_error.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

QByteArray readLog(const QString& path) {
    // The log is read whole, up to record_caps::log bytes; a missing file and any other refusal
    // raise different messages, and both end the send before any connection is made.
    VolumeFileContent file = readVolumeFile(path, record_caps::log);
    if (file.status == VolumeFileContent::Status::missing)
        throw toolkit::Error(QStringLiteral("The log file cannot be read: it does not exist"));
    if (file.status != VolumeFileContent::Status::read)
        throw toolkit::Error(QStringLiteral("The log file cannot be read: not a regular file of at most %1 bytes")
                                 .arg(record_caps::log));
    return std::move(file.bytes);
}

}  // namespace

Emailer::Emailer(QUrl configurationAddress, QString logPath, double version, QString build)
    : configurationAddress(std::move(configurationAddress)),
      logPath(std::move(logPath)),
      version(version),
      build(std::move(build)) {}

QCoro::Task<bool> Emailer::send(QString name, QString email, QString text, bool attachLog) {
    // Only a missing configuration is fetched: after one success every later send reuses it, while
    // a failed fetch is tried again on the next send.
    if (!configuration) {
        const toolkit::Lifetime::Watch here = lifetime_.watch();
        std::optional<EmailerConfig> fetched = co_await _getConfig();
        // Raises if the Emailer went while the fetch was pending, before any member is written.
        here.check();
        configuration = std::move(fetched);
    }
    if (!configuration)
        co_return false;
    // Copied, so the rest of the send does not read the member across its suspension.
    const EmailerConfig config = *configuration;

    const QString sender = name.isEmpty() ? QStringLiteral("Unregistered user") : name;
    MailMessage message;
    message.senderName = sender;
    message.senderAddress = email;
    message.recipients = config.to;
    message.subject = QStringLiteral("Quenmar Updater ") + jsonText(ordered_json(version)) + QLatin1Char(' ') + build +
                      QStringLiteral(" Usage Report");
    message.text = QStringLiteral("Bugreport by ") + sender + QStringLiteral(" (") + email + QStringLiteral(")\n\n") +
                   text + QLatin1Char('.');
    if (attachLog)
        message.attachments.append({QStringLiteral("main.log"), readLog(logPath), "text/plain; charset=utf-8"});

    SmtpClient client({config.url, config.port, config.username, config.password}, timeouts);
    std::optional<SmtpError> failure;
    try {
        const QString reply = co_await client.send(std::move(message));
        log().emoji(marker::mail, QStringLiteral("Message sent: ") + reply);
    } catch (const SmtpError& error) {
        failure = error;
    }
    if (!failure)
        co_return true;
    log().emoji(marker::mail, QStringLiteral("Message not sent"));
    for (const SmtpProblem& problem : failure->problems())
        log().emoji(marker::mail,
                    QStringLiteral("Code: ") + problem.code + QStringLiteral(", Message: ") + problem.message);
    co_return false;
}

QCoro::Task<std::optional<EmailerConfig>> Emailer::_getConfig() {
    try {
        const QByteArray text = co_await fetchDocument(QNetworkRequest(configurationAddress));
        const ServerConfig& servers = ServerConfig::current();
        auto reading = toolkit::awaitOffLoop([&text, key = servers.mailKey.toUtf8(), iv = servers.mailIv] {
            return EmailerConfig::decrypt(text, key, iv);
        });
        const ordered_json json = co_await std::move(reading);
        co_return EmailerConfig::fromJson(json);
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace quenmar
