#pragma once

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "sim/certificate_authority.h"
#include "sim/reply.h"
#include "sim/state.h"

namespace quenmar::sim {

// One simulated server: an httplib server of its own on a loopback port and
// a thread of its own. Subclasses add routes in their constructor. Every request
// is logged; fault modes and fixed replies of the State apply to every route.
class HttpServer {
public:
    using Handler = std::function<Reply(const httplib::Request&)>;

    HttpServer(std::string name, State& state);
    virtual ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The name used for faults, fixed replies and the request log.
    const std::string& name() const { return name_; }
    // The servers.json members that carry this server's address.
    virtual std::vector<std::string> configKeys() const = 0;

    // Binds 127.0.0.1 on port, a free one for 0, and serves on a thread; plain HTTP
    // without identity.
    void start(const TlsIdentity* identity, int port = 0);
    void stop();
    std::string url() const;
    int port() const { return port_; }

protected:
    // A GET route also answers HEAD. Patterns are regular expressions over the decoded path.
    void get(const std::string& pattern, Handler handler);
    void post(const std::string& pattern, Handler handler);
    void route(const std::string& method, const std::string& pattern, Handler handler);
    State& state() const { return state_; }

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };

    void answer(const httplib::Request& request, httplib::Response& response);
    Reply routed(const httplib::Request& request) const;
    httplib::Server::HandlerResponse answerOwnError(const httplib::Request& request, httplib::Response& response);
    void record(const httplib::Request& request, int status);

    std::string name_;
    State& state_;
    std::vector<Route> routes_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;
};

}  // namespace quenmar::sim
