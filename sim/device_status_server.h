#pragma once

#include "sim/http_server.h"

namespace quenmar::sim {

// The cloud service's device status endpoint. Takes the report as text/plain or
// application/json and keeps every valid one in State::statusReports.
class DeviceStatusServer : public HttpServer {
public:
    explicit DeviceStatusServer(State& state);
    std::vector<std::string> configKeys() const override { return {"cloud_status_url"}; }

private:
    Reply report(const httplib::Request& request) const;
};

}  // namespace quenmar::sim
