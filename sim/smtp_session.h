#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/mail_box.h"
#include "sim/smtp_connection.h"
#include "sim/state.h"

namespace quenmar::sim {

// The server's side of one SMTP connection: greeting, EHLO with STARTTLS and
// AUTH PLAIN and LOGIN (only over TLS), MAIL, RCPT, DATA, RSET, NOOP, QUIT.
// Logins are checked against "username" and "password" of the published mail
// configuration; the fault mode is the one set when the connection came.
class SmtpSession {
public:
    SmtpSession(SmtpConnection& connection, State& state);
    void run();

private:
    // Handles one command; false ends the session.
    bool handle(const std::string& line);
    bool hello(const std::string& argument, bool extended);
    bool startTls();
    bool authenticate(const std::string& argument);
    bool mailFrom(const std::string& argument);
    bool recipient(const std::string& argument);
    bool data();
    // The client's answer to a 334 challenge; null when it is gone or cancels.
    std::optional<std::string> challenge(const std::string& prompt);
    bool reply(const std::string& text);
    void resetTransaction();

    SmtpConnection& connection_;
    State& state_;
    MailBox& box_;
    const SmtpFault fault_;
    bool greeted_ = false;
    std::string login_;  // empty until a login succeeded
    std::optional<std::string> sender_;
    std::vector<std::string> recipients_;
};

}  // namespace quenmar::sim
