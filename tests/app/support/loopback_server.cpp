/*
 * Runs an httplib server on a loopback port in its own thread and records each request before
 * handing it to the test's handler. get() and post() wrap handlers through recorded(), which
 * appends a copy to requests_ under mutex_ because handlers run on server threads; requests()
 * returns a copy under the same lock. Routes must be added before start(), which binds, starts the
 * listening thread and waits until it accepts.
 */
#include "support/loopback_server.h"

#include <stdexcept>

#include "utils/network.h"

namespace testing_support {

LoopbackServer::~LoopbackServer() {
    // Idle keep-alive connections would hold the server's threads for seconds.
    quenmar::network().clearConnectionCache();
    // stop() ends listen_after_bind, so the thread can be joined; a server that never started has
    // no thread to join.
    server_.stop();
    if (thread_.joinable())
        thread_.join();
}

LoopbackServer::Handler LoopbackServer::recorded(Handler handler) {
    return [this, handler = std::move(handler)](const Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        handler(request, response);
    };
}

void LoopbackServer::get(const std::string& path, Handler handler) {
    server_.Get(path, [handler = recorded(std::move(handler))](const httplib::Request& req, httplib::Response& res) {
        handler(Request{req.method, req.path, req.headers, req.body, {}}, res);
    });
}

void LoopbackServer::post(const std::string& path, Handler handler) {
    server_.Post(path, [handler = recorded(std::move(handler))](const httplib::Request& req, httplib::Response& res,
                                                                const httplib::ContentReader& reader) {
        // The body stays empty here and is filled by the reader below, since this route takes a
        // content reader.
        Request request{req.method, req.path, req.headers, {}, {}};
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& part) {
                    request.parts.push_back(part);
                    return true;
                },
                [&](const char* data, size_t length) {
                    // Each chunk belongs to the part whose header came last; a part's content may
                    // arrive in several chunks.
                    request.parts.back().content.append(data, length);
                    return true;
                });
        } else {
            reader([&](const char* data, size_t length) {
                request.body.append(data, length);
                return true;
            });
        }
        handler(request, res);
    });
}

void LoopbackServer::start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() that comes before the accept loop runs would be lost.
    while (!server_.is_running())
        std::this_thread::yield();
}

QString LoopbackServer::url(const std::string& path) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_) + QString::fromStdString(path);
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace testing_support
