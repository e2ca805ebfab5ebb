#pragma once

#include "sim/http_server.h"

namespace quenmar::sim {

// The outside NOTAM provider: for the right "PFMSKey" it answers the descriptor
// of a known user, whose "URL" points at that user's NOTAM file here.
class NotamServer : public HttpServer {
public:
    explicit NotamServer(State& state);
    std::vector<std::string> configKeys() const override { return {"notam_url"}; }

private:
    Reply descriptor(const httplib::Request& request) const;
    Reply file(const httplib::Request& request) const;
};

}  // namespace quenmar::sim
