#pragma once

#include <optional>
#include <string>

#include <httplib.h>

#include "sim/fault.h"
#include "sim/reply.h"
#include "sim/state.h"

namespace quenmar::sim {

// Turns a route's reply into what goes on the wire: byte ranges, then the
// transfer that a fault mode asks for.
class ReplyWriter {
public:
    // 206 with Content-Range for one satisfiable range, 416 with an empty body past
    // the end, 400 for a malformed header; other replies are left as they are.
    static Reply ranged(Reply reply, const std::string& rangeHeader);

    // stallGeneration: the state's when the request came (see State::holdStalled).
    static void write(httplib::Response& response, const Reply& reply, const std::optional<Fault>& fault, State& state,
                      std::uint64_t stallGeneration);
};

}  // namespace quenmar::sim
