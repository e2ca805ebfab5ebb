#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>

#include "utils/mail_message.h"

namespace quenmar {

// The SMTP server a message goes through, and the login there.
struct SmtpAccount {
    QString host;
    int port = 0;
    QString username;
    QString password;
};

struct SmtpTimeouts {
    // Connecting, up to the server's greeting and the login.
    std::chrono::milliseconds connect{30000};
    // Waiting for a reply, or for the message to move on (libcurl counts whole seconds).
    std::chrono::milliseconds stall{60000};
};

// Sends a mail over SMTP with libcurl, on a thread of its own that hands the
// outcome back to the loop; the application's end stops it. The session starts
// in the clear and must turn to TLS (STARTTLS) before the login; the
// server's certificate is verified against the system's authorities and the one
// the server configuration adds. Each message has a connection of its own.
class SmtpClient {
public:
    explicit SmtpClient(SmtpAccount account, SmtpTimeouts timeouts = {});

    // Completes with the server's last reply ("250 2.0.0 Ok: queued as 12"). Raises
    // SmtpError for the five failures of SmtpFailure, toolkit::Error for any other.
    QCoro::Task<QString> send(MailMessage message);

private:
    SmtpAccount account_;
    SmtpTimeouts timeouts_;
};

}  // namespace quenmar
