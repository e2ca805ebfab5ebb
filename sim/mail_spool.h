#pragma once

#include <filesystem>
#include <mutex>

#include "sim/mail_box.h"

namespace quenmar::sim {

// Keeps the accepted messages as files, so that a program that talks to a
// simulator process can read what it was sent: "1.eml", "2.eml", ... in the order
// they came, each the message as sent after DATA, written whole (a file appears
// complete or not at all). Thread-safe.
class MailSpool {
public:
    // The folder is created when missing.
    explicit MailSpool(std::filesystem::path folder);

    // The path of the file written.
    std::filesystem::path write(const StoredMail& mail);

private:
    std::mutex mutex_;
    std::filesystem::path folder_;
    int written_ = 0;
};

}  // namespace quenmar::sim
