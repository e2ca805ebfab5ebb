#pragma once

#include <httplib.h>

#include <QString>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A plain-HTTP server on 127.0.0.1 for tests of the HTTP clients. Routes are
// added before start(); every request is recorded with its body or its parts.
class LoopbackServer {
public:
    struct Request {
        std::string method;
        std::string path;
        httplib::Headers headers;
        std::string body;                               // when not multipart
        std::vector<httplib::MultipartFormData> parts;  // in the order sent
    };
    // Answers one request from its raw body.
    using Handler = std::function<void(const Request& request, httplib::Response& response)>;

    LoopbackServer() = default;
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    void get(const std::string& path, Handler handler);
    void post(const std::string& path, Handler handler);
    void start();

    QString url(const std::string& path = {}) const;
    std::vector<Request> requests() const;

private:
    Handler recorded(Handler handler);

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

}  // namespace testing_support
