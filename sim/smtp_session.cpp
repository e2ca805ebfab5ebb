/*
 * Runs the server half of one SMTP dialogue over an SmtpConnection. run() sends the greeting, then
 * hands each command line to handle(), which dispatches on the upper-cased verb until a handler
 * returns false: on QUIT, a failed read or write, or a fault. The state builds in order: EHLO sets
 * greeted_, STARTTLS clears everything, AUTH fills login_, MAIL sets sender_ and RCPT adds
 * recipients_. DATA then stores a StoredMail in the mailbox and clears the transaction. The fault
 * mode is read once at construction and changes the greeting, the offers and the replies at fixed
 * points.
 */
#include "sim/smtp_session.h"

#include <algorithm>
#include <cctype>

#include "sim/base64.h"

namespace quenmar::sim {

namespace {

// These are the readLine limits for a command or AUTH answer, for one DATA line, and for the whole
// collected message.
constexpr std::size_t commandLimit = 4096;
constexpr std::size_t dataLineLimit = 1024 * 1024;
constexpr std::size_t messageLimit = 64 * 1024 * 1024;

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// "FROM:<a@b.c> SIZE=10" with prefix "FROM:" gives "a@b.c"; null when malformed.
std::optional<std::string> pathArgument(const std::string& argument, const std::string& prefix) {
    // The prefix is compared case-insensitively, so "from:<x>" matches. Only spaces may sit
    // between the prefix and '<', so "FROM:  <a@b>" passes and "FROM:x<a@b>" does not.
    if (upper(argument.substr(0, prefix.size())) != prefix)
        return std::nullopt;
    const auto open = argument.find('<', prefix.size());
    const auto close = argument.find('>', open);
    if (open == std::string::npos || close == std::string::npos ||
        argument.find_first_not_of(' ', prefix.size()) != open)
        return std::nullopt;
    // Anything after '>', such as SIZE=10, is ignored. "<>" gives an empty address, which MAIL
    // accepts and RCPT refuses.
    return argument.substr(open + 1, close - open - 1);
}

std::string member(const nlohmann::ordered_json& document, const char* key) {
    const auto found = document.find(key);
    // A missing key or a non-string value gives an empty string. With no configured username no
    // login can pass, because authenticate also requires a non-empty user.
    return found != document.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

SmtpSession::SmtpSession(SmtpConnection& connection, State& state)
    : connection_(connection), state_(state), box_(state.mail()), fault_(state.mail().fault()) {}

void SmtpSession::run() {
    // The noGreeting fault keeps the connection open and silent, reading until the client gives up
    // or stop() shuts the socket.
    if (fault_ == SmtpFault::noGreeting) {
        connection_.drain();
        return;
    }
    if (!reply("220 localhost ESMTP quenmar-sim"))
        return;
    // The loop ends when the peer closes or sends a command line longer than commandLimit.
    while (const auto line = connection_.readLine(commandLimit)) {
        if (!handle(*line))
            return;
    }
}

bool SmtpSession::handle(const std::string& line) {
    const auto blank = line.find(' ');
    // substr(0, npos) takes the whole line, so a bare verb like "QUIT" gets an empty argument.
    const std::string verb = upper(line.substr(0, blank));
    const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    // AUTH keeps only its mechanism: the rest is a credential.
    box_.record(
        {verb == "AUTH" ? "AUTH " + upper(argument.substr(0, argument.find(' '))) : line, connection_.secure()});
    if (verb == "EHLO" || verb == "HELO")
        return hello(argument, verb == "EHLO");
    if (verb == "STARTTLS")
        return startTls();
    if (verb == "AUTH")
        return authenticate(argument);
    if (verb == "MAIL")
        return mailFrom(argument);
    if (verb == "RCPT")
        return recipient(argument);
    if (verb == "DATA")
        return data();
    if (verb == "RSET") {
        resetTransaction();
        return reply("250 2.0.0 Ok");
    }
    if (verb == "NOOP")
        return reply("250 2.0.0 Ok");
    if (verb == "VRFY")
        return reply("252 2.1.5 Cannot VRFY user");
    if (verb == "QUIT") {
        reply("221 2.0.0 Bye");
        return false;
    }
    return reply("500 5.5.2 Command not recognized");
}

bool SmtpSession::hello(const std::string& argument, bool extended) {
    if (argument.empty())
        return reply("501 5.5.4 Syntax: " + std::string(extended ? "EHLO" : "HELO") + " hostname");
    greeted_ = true;
    // A new EHLO or HELO drops any MAIL and RCPT in progress but keeps login_.
    resetTransaction();
    if (!extended)
        return reply("250 localhost");
    std::string lines = "250-localhost greets " + argument + "\r\n250-8BITMIME\r\n";
    // STARTTLS is offered only before TLS and AUTH only after it, matching the checks in
    // startTls() and authenticate().
    if (!connection_.secure() && connection_.canStartTls() && fault_ != SmtpFault::noStartTls)
        lines += "250-STARTTLS\r\n";
    if (connection_.secure())
        lines += "250-AUTH PLAIN LOGIN\r\n";
    return reply(lines + "250 HELP");
}

bool SmtpSession::startTls() {
    if (connection_.secure())
        return reply("503 5.5.1 TLS already active");
    if (!connection_.canStartTls() || fault_ == SmtpFault::noStartTls)
        return reply("454 4.7.0 TLS not available");
    // The 220 must go out in the clear before the handshake. If the handshake fails, the session
    // ends.
    if (!reply("220 2.0.0 Ready to start TLS") || !connection_.startTls())
        return false;
    // A new start over TLS: nothing said in the clear holds any more.
    greeted_ = false;
    login_.clear();
    resetTransaction();
    return true;
}

bool SmtpSession::authenticate(const std::string& argument) {
    if (!greeted_)
        return reply("503 5.5.1 Say EHLO first");
    if (!connection_.secure())
        return reply("530 5.7.0 Must issue a STARTTLS command first");
    if (!login_.empty())
        return reply("503 5.5.1 Already authenticated");
    const auto blank = argument.find(' ');
    const std::string mechanism = upper(argument.substr(0, blank));
    std::optional<std::string> initial;
    if (blank != std::string::npos)
        initial = argument.substr(blank + 1);

    std::string user;
    std::string password;
    if (mechanism == "PLAIN") {
        // Without an initial response, an empty 334 prompt asks for one. A null answer returns
        // true, so run() notices a closed peer on its next read, or reads the next command after a
        // cancel.
        std::optional<std::string> response = initial ? initial : challenge("");
        if (!response)
            return true;
        // "=" stands for an empty initial response.
        const auto decoded = *response == "=" ? std::optional<std::string>("") : Base64::decode(*response);
        // The decoded text is authzid NUL user NUL password; for example "\0u\0p" gives first 0,
        // second 2, user "u" and password "p". Whatever comes before the first NUL is ignored, and
        // "=" decodes to no NULs, which gets the 501.
        const auto first = decoded ? decoded->find('\0') : std::string::npos;
        const auto second = first == std::string::npos ? std::string::npos : decoded->find('\0', first + 1);
        if (second == std::string::npos)
            return reply("501 5.5.2 Cannot decode response");
        user = decoded->substr(first + 1, second - first - 1);
        password = decoded->substr(second + 1);
    } else if (mechanism == "LOGIN") {
        // The two prompts are fixed strings sent as they stand. An initial response given with
        // AUTH LOGIN takes the place of the first prompt.
        const std::optional<std::string> userText = initial ? initial : challenge("VXNlcm5hbWU6");
        if (!userText)
            return true;
        const std::optional<std::string> passwordText = challenge("UGFzc3dvcmQ6");
        if (!passwordText)
            return true;
        const auto decodedUser = Base64::decode(*userText);
        const auto decodedPassword = Base64::decode(*passwordText);
        if (!decodedUser || !decodedPassword)
            return reply("501 5.5.2 Cannot decode response");
        user = *decodedUser;
        password = *decodedPassword;
    } else {
        return reply("504 5.5.4 Unrecognized authentication type");
    }

    const auto content = state_.content();
    // The content snapshot is taken on each attempt, so a test that changes mailConfiguration
    // affects the next login.
    const bool accepted = fault_ != SmtpFault::refuseAuthentication && !user.empty() &&
                          user == member(content->mailConfiguration, "username") &&
                          password == member(content->mailConfiguration, "password");
    if (!accepted)
        return reply("535 5.7.8 Authentication credentials invalid");
    login_ = user;
    return reply("235 2.7.0 Authentication successful");
}

std::optional<std::string> SmtpSession::challenge(const std::string& prompt) {
    if (!reply("334 " + prompt))
        return std::nullopt;
    auto answer = connection_.readLine(commandLimit);
    // A lone "*" cancels the exchange, and the session goes on.
    if (answer && *answer == "*") {
        reply("501 5.7.0 Authentication cancelled");
        return std::nullopt;
    }
    return answer;
}

bool SmtpSession::mailFrom(const std::string& argument) {
    if (login_.empty())
        return reply("530 5.7.0 Authentication required");
    if (sender_)
        return reply("503 5.5.1 Error: nested MAIL command");
    const auto address = pathArgument(argument, "FROM:");
    if (!address)
        return reply("501 5.5.4 Syntax: MAIL FROM:<address>");
    sender_ = *address;
    return reply("250 2.1.0 Ok");
}

bool SmtpSession::recipient(const std::string& argument) {
    if (!sender_)
        return reply("503 5.5.1 Error: need MAIL command");
    const auto address = pathArgument(argument, "TO:");
    if (!address || address->empty())
        return reply("501 5.5.4 Syntax: RCPT TO:<address>");
    recipients_.push_back(*address);
    return reply("250 2.1.5 Ok");
}

bool SmtpSession::data() {
    if (recipients_.empty())
        return reply("503 5.5.1 Error: need RCPT command");
    // The dropConnection fault ends the session after RCPT, before the 354 is sent.
    if (fault_ == SmtpFault::dropConnection)
        return false;
    if (!reply("354 End data with <CR><LF>.<CR><LF>"))
        return false;
    std::string message;
    bool tooLong = false;
    for (;;) {
        auto line = connection_.readLine(dataLineLimit);
        if (!line)
            return false;
        // A lone dot ends the message. A leading dot on any other line is removed, so "..x"
        // becomes ".x".
        if (*line == ".")
            break;
        if (line->starts_with('.'))
            line->erase(0, 1);
        // Once the message passes messageLimit, the rest is still read up to the final dot but not
        // kept. This keeps the client's next command in step, and the 552 is sent after the dot.
        tooLong = tooLong || message.size() + line->size() + 2 > messageLimit;
        if (!tooLong)
            message += *line + "\r\n";
    }
    // With silentAfterMessage the whole message is read and then never answered.
    if (fault_ == SmtpFault::silentAfterMessage) {
        connection_.drain();
        return false;
    }
    // The mail is built before resetTransaction() clears sender_ and recipients_. The reset also
    // happens for a message that is too big or rejected.
    StoredMail mail{login_, *sender_, recipients_, std::move(message)};
    resetTransaction();
    if (tooLong)
        return reply("552 5.3.4 Message too big");
    if (fault_ == SmtpFault::rejectMessage)
        return reply("554 5.6.0 Message rejected");
    box_.store(std::move(mail));
    // The queue id is the mailbox's message count read right after store().
    return reply("250 2.0.0 Ok: queued as " + std::to_string(box_.messages().size()));
}

bool SmtpSession::reply(const std::string& text) { return connection_.write(text + "\r\n"); }

void SmtpSession::resetTransaction() {
    sender_.reset();
    recipients_.clear();
}

}  // namespace quenmar::sim
