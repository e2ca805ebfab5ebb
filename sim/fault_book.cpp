/*
 * Keeps one fault per (server, path) in a map guarded by a mutex. set replaces any earlier entry,
 * and take looks for the exact path first and then the "*" entry for the server, counting limited
 * faults down as it returns them.
 */
#include "sim/fault_book.h"

namespace quenmar::sim {

void FaultBook::set(const std::string& server, const std::string& path, const Fault& fault) {
    std::lock_guard lock(mutex_);
    faults_[{server, path}] = fault;
}

void FaultBook::clear(const std::string& server, const std::string& path) {
    std::lock_guard lock(mutex_);
    faults_.erase({server, path});
}

void FaultBook::clearAll() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultBook::take(const std::string& server, const std::string& path, const std::string& method) {
    std::lock_guard lock(mutex_);
    auto found = faults_.find({server, path});
    if (found == faults_.end())
        found = faults_.find({server, "*"});
    // A spared HEAD gets no fault and does not use one up; it also does not fall through to the
    // wildcard when an exact entry exists.
    if (found == faults_.end() || (method == "HEAD" && found->second.sparesHead))
        return std::nullopt;
    const Fault fault = found->second;
    // -1 is never counted down. With remaining 2, the first take leaves 1 and the second erases
    // the entry; the copy returned still shows the count from before the use.
    if (found->second.remaining > 0 && --found->second.remaining == 0)
        faults_.erase(found);
    return fault;
}

}  // namespace quenmar::sim
