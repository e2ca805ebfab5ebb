/*
 * One mutex guards every member and each reader returns a copy, so SMTP sessions and the main
 * program can share the box across threads.
 */
#include "sim/mail_box.h"

#include <strings.h>

namespace quenmar::sim {

void MailBox::setFault(SmtpFault fault) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
}

SmtpFault MailBox::fault() const {
    std::lock_guard lock(mutex_);
    return fault_;
}

void MailBox::record(SmtpCommand command) {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
}

std::vector<SmtpCommand> MailBox::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

// Matches the verb case-insensitively as a whole word: "AUTH" matches "auth plain" and "AUTH", not
// "AUTHX".
bool MailBox::received(const std::string& verb) const {
    std::lock_guard lock(mutex_);
    for (const SmtpCommand& command : commands_)
        if (strncasecmp(command.line.c_str(), verb.c_str(), verb.size()) == 0 &&
            (command.line.size() == verb.size() || command.line[verb.size()] == ' '))
            return true;
    return false;
}

void MailBox::store(StoredMail mail) {
    std::lock_guard lock(mutex_);
    // The listener runs under the lock, before the message joins the list, so it must not call
    // back into this box, whose mutex is not recursive.
    if (listener_)
        listener_(mail);
    messages_.push_back(std::move(mail));
}

void MailBox::onStore(std::function<void(const StoredMail&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::vector<StoredMail> MailBox::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

}  // namespace quenmar::sim
