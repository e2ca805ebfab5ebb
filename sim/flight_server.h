#pragma once

#include "sim/http_server.h"

namespace quenmar::sim {

class BearerCheck;
struct FlightUpload;

// The flight server: a signed-in device uploads one flight log per multipart
// request, described by its "data" part; accepted flights are kept in
// CloudState::uploads, and a flight the account already holds is refused with 409.
class FlightServer : public HttpServer {
public:
    explicit FlightServer(State& state);
    std::vector<std::string> configKeys() const override { return {"cloud_flights_url"}; }

    // SHA-256 in standard Base64 without "=", as the upload's "hash" has it.
    static std::string hashOf(std::string_view bytes);

private:
    Reply upload(const httplib::Request& request, const BearerCheck& check) const;
    // The flight a request carries, checked against its description; BadRequest when they differ.
    static FlightUpload flightOf(const httplib::Request& request);
};

}  // namespace quenmar::sim
