#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/mime_message.h"

namespace quenmar::sim {

// How the SMTP server misbehaves, for every connection from the next one on.
enum class SmtpFault {
    none,
    noGreeting,            // accepts the connection and never says a word
    noStartTls,            // offers no STARTTLS and refuses the command
    refuseAuthentication,  // answers every AUTH with 535
    dropConnection,        // closes the connection when the client asks to send the message (DATA)
    rejectMessage,         // answers the end of the message with 554
    silentAfterMessage,    // reads the whole message, then says nothing until the client goes
};

// A command as the server received it; the credentials of AUTH are left out.
struct SmtpCommand {
    std::string line;
    bool secure = false;  // received over TLS
};

// A message the server accepted.
struct StoredMail {
    std::string login;   // the user that signed in
    std::string sender;  // the MAIL FROM address, without the angle brackets
    std::vector<std::string> recipients;
    std::string data;  // as sent after DATA, dot-stuffing undone
    MimeMessage message() const { return MimeMessage::parse(data); }
};

// What the SMTP server was told and kept, and its fault mode. Thread-safe.
class MailBox {
public:
    void setFault(SmtpFault fault);
    SmtpFault fault() const;

    void record(SmtpCommand command);
    std::vector<SmtpCommand> commands() const;
    // Whether a recorded command starts with the verb (any case), e.g. "AUTH".
    bool received(const std::string& verb) const;

    void store(StoredMail mail);
    std::vector<StoredMail> messages() const;
    // Called with every accepted message as it is stored, on the session's thread.
    void onStore(std::function<void(const StoredMail&)> listener);

private:
    mutable std::mutex mutex_;
    SmtpFault fault_ = SmtpFault::none;
    std::vector<SmtpCommand> commands_;
    std::vector<StoredMail> messages_;
    std::function<void(const StoredMail&)> listener_;
};

}  // namespace quenmar::sim
