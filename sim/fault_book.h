#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "sim/fault.h"

namespace quenmar::sim {

// The fault modes set per route: a server name and a path ("*" stands for every
// path of that server). Thread-safe: tests set faults while servers answer.
class FaultBook {
public:
    void set(const std::string& server, const std::string& path, const Fault& fault);
    void clear(const std::string& server, const std::string& path);
    void clearAll();

    // The fault for this request, counted against its remaining uses; none for a
    // HEAD that the fault spares.
    std::optional<Fault> take(const std::string& server, const std::string& path, const std::string& method);

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Fault> faults_;
};

}  // namespace quenmar::sim
