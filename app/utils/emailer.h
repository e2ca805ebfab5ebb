#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

#include "toolkit/lifetime.h"
#include "utils/emailer_config.h"
#include "utils/smtp_client.h"

namespace quenmar {

// Mails a support report to the maker's support mailbox over SMTP. The server's
// settings are downloaded enciphered from the configuration address on the first
// send and kept once they were obtained.
class Emailer {
public:
    Emailer(QUrl configurationAddress, QString logPath, double version, QString build);

    QUrl configurationAddress;
    QString logPath;
    double version;
    QString build;
    std::optional<EmailerConfig> configuration;
    SmtpTimeouts timeouts;

    // Sends the report of the user (name, answer address, problem text), with the
    // log file attached when attachLog holds. True when the server took it; false
    // when no configuration could be had or sending failed in one of the ways of
    // SmtpFailure (logged). Raises for anything else: an unreadable log file, an
    // address with a line break, another error of libcurl.
    QCoro::Task<bool> send(QString name, QString email, QString text, bool attachLog = true);

    // The configuration from the configuration address, null on any failure.
    QCoro::Task<std::optional<EmailerConfig>> _getConfig();

private:
    // A send resumes after work on the pool; the sender may have gone by then (raises Gone).
    toolkit::Lifetime lifetime_{"The mail sender"};
};

}  // namespace quenmar
