#include "sim/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>
#include <iostream>

#include "sim/bad_request.h"
#include "sim/digest.h"
#include "sim/reply_writer.h"

namespace quenmar::sim {

namespace {

constexpr std::string_view notJsonPage =
    "<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>"
    "<body><h1>Service Unavailable</h1><p>The server is temporarily unable to service your "
    "request.</p></body></html>\n";

// httplib adds the peer's address as pseudo headers; they were not sent.
bool sentHeader(const std::string& name) {
    return name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT";
}

// Answers of these statuses carry no body in HTTP.
Reply statusOnly(int status) {
    if (status < 200 || status == 204 || status == 304) {
        Reply reply;
        reply.status = status;
        return reply;
    }
    return Reply::error(status, "Simulated failure");
}

// httplib's stop() waits for every connection's thread, and a thread keeps an idle
// keep-alive connection open for its next request up to the keep-alive timeout: a
// second per stop. httplib does not hand out its connections, so the ones accepted on
// this port are found among the process's descriptors and shut down (their listener
// is closed by then, and no other socket of the process is bound to this port).
void shutDownConnectionsOn(int port) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        int fd = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc())
            continue;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
            ntohs(local.sin_port) == port)
            ::shutdown(fd, SHUT_RDWR);
    }
}

}  // namespace

HttpServer::HttpServer(std::string name, State& state) : name_(std::move(name)), state_(state) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::get(const std::string& pattern, Handler handler) { route("GET", pattern, std::move(handler)); }

void HttpServer::post(const std::string& pattern, Handler handler) { route("POST", pattern, std::move(handler)); }

void HttpServer::route(const std::string& method, const std::string& pattern, Handler handler) {
    routes_.push_back({method, std::regex(pattern), std::move(handler)});
}

void HttpServer::start(const TlsIdentity* identity, int port) {
    if (identity)
        server_ = std::make_unique<httplib::SSLServer>(identity->certificate.get(), identity->key.get());
    else
        server_ = std::make_unique<httplib::Server>();
    tls_ = identity != nullptr;
    if (!server_->is_valid())
        throw std::runtime_error("server " + name_ + ": TLS set-up failed");

    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Patch(".*", handler);
    server_->Delete(".*", handler);
    server_->Options(".*", handler);
    server_->set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request& request, httplib::Response& response) {
            return answerOwnError(request, response);
        }));
    server_->set_tcp_nodelay(true);  // no delayed-ACK stalls between header and body writes
    // Only SO_REUSEADDR: httplib's SO_REUSEPORT would let another process listen on
    // the same port and take a share of the connections meant for this one.
    server_->set_socket_options([](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_->set_keep_alive_timeout(1);
    server_->set_read_timeout(5);
    // A flight at the program's cap of 64 MiB, with its form around it.
    server_->set_payload_max_length(65 * 1024 * 1024);

    if (port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("server " + name_ + ": no free loopback port");
    } else {
        if (!server_->bind_to_port("127.0.0.1", port))
            throw std::runtime_error("server " + name_ + ": cannot listen on 127.0.0.1:" + std::to_string(port));
        port_ = port;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // httplib's stop() does nothing until the loop runs, and the loop would then
    // block in accept() for good: wait for it.
    while (!server_->is_running())
        std::this_thread::yield();
}

void HttpServer::stop() {
    if (!server_)
        return;
    server_->stop();
    shutDownConnectionsOn(port_);
    if (thread_.joinable())
        thread_.join();
    server_.reset();
}

std::string HttpServer::url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void HttpServer::answer(const httplib::Request& request, httplib::Response& response) {
    // This server applies ranges itself; httplib would cut the body a second time.
    auto& mutableRequest = const_cast<httplib::Request&>(request);
    mutableRequest.ranges.clear();

    const auto fault = state_.faults().take(name_, request.path, request.method);
    // Taken before the request is logged, so that a release right after the log frees it.
    const bool stalled = fault && fault->kind == FaultKind::Stall;
    const std::uint64_t stallGeneration = state_.stallGeneration();
    Reply reply;
    if (fault && fault->kind == FaultKind::Status)
        reply = statusOnly(fault->statusCode);
    else if (fault && fault->kind == FaultKind::NotJson)
        reply = Reply::text(std::string(notJsonPage), "text/html; charset=utf-8");
    else if (fault && fault->kind == FaultKind::HoldBefore && !state_.holdStalled(stallGeneration))
        reply = statusOnly(503);  // the simulator stops: the route no longer runs
    else
        reply = routed(request);

    if (!fault || fault->kind != FaultKind::IgnoreRange)
        reply = ReplyWriter::ranged(std::move(reply), request.get_header_value("Range"));
    if (reply.status == 206 || reply.status == 416) {
        // A compressed part would no longer match its Content-Range.
        mutableRequest.headers.erase("Accept-Encoding");
    }
    record(request, reply.status);
    if (stalled)
        state_.holdStalled(stallGeneration);
    ReplyWriter::write(response, reply, fault, state_, stallGeneration);
}

Reply HttpServer::routed(const httplib::Request& request) const {
    if (auto fixed = state_.fixedReply(name_, request.path))
        return *fixed;
    bool pathKnown = false;
    for (const Route& route : routes_) {
        if (!std::regex_match(request.path, route.pattern))
            continue;
        pathKnown = true;
        if (route.method != request.method && !(route.method == "GET" && request.method == "HEAD"))
            continue;
        try {
            return route.handler(request);
        } catch (const BadRequest& error) {
            return Reply::error(400, error.what());
        } catch (const std::exception& error) {
            std::cerr << "quenmar-sim: " << name_ << " " << request.method << " " << request.path
                      << " failed: " << error.what() << std::endl;
            return Reply::error(500, "Internal server error");
        }
    }
    return pathKnown ? Reply::error(405, "Method not allowed") : Reply::error(404, "Not found");
}

httplib::Server::HandlerResponse HttpServer::answerOwnError(const httplib::Request& request,
                                                            httplib::Response& response) {
    if (response.has_header("Server"))
        return httplib::Server::HandlerResponse::Unhandled;  // answered by a route
    // httplib refused the request before routing it: a malformed request line or
    // Range header, or a body over the limit.
    const_cast<httplib::Request&>(request).ranges.clear();
    if (response.status == 416)
        response.status = 400;
    record(request, response.status);
    response.set_header("Server", "quenmar-sim");
    response.set_content("Bad request\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
}

void HttpServer::record(const httplib::Request& request, int status) {
    RecordedRequest entry;
    entry.server = name_;
    entry.method = request.method;
    entry.path = request.path;
    if (const auto question = request.target.find('?'); question != std::string::npos)
        entry.query = request.target.substr(question + 1);
    for (const auto& [header, value] : request.headers) {
        if (sentHeader(header))
            entry.headers.emplace_back(header, value);
    }
    entry.body = request.body;
    entry.bodySha256 = Digest::sha256Hex(request.body);
    entry.status = status;
    state_.log().add(std::move(entry));
}

}  // namespace quenmar::sim
