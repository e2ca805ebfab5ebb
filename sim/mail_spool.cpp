/*
 * Writes each accepted message under the next number in the folder. The counter starts at zero for
 * each MailSpool, so a new instance numbers from 1.eml again and replaces files with those names.
 */
#include "sim/mail_spool.h"

#include <fstream>
#include <stdexcept>

namespace quenmar::sim {

MailSpool::MailSpool(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
}

std::filesystem::path MailSpool::write(const StoredMail& mail) {
    std::lock_guard lock(mutex_);
    const std::string name = std::to_string(++written_) + ".eml";
    const std::filesystem::path target = folder_ / name;
    // Hidden while it is written, so a reader never takes a part for the whole.
    const std::filesystem::path partial = folder_ / ("." + name + ".part");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(mail.data.data(), static_cast<std::streamsize>(mail.data.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + partial.string());
    }
    // The rename shows the finished file under its final name in one step; a failed write throws
    // before it and leaves only the hidden .part file.
    std::filesystem::rename(partial, target);
    return target;
}

}  // namespace quenmar::sim
