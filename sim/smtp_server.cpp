#include "sim/smtp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "sim/smtp_connection.h"
#include "sim/smtp_session.h"

namespace quenmar::sim {

SmtpServer::SmtpServer(State& state) : state_(state) {}

SmtpServer::~SmtpServer() { stop(); }

void SmtpServer::start(const TlsIdentity* identity, int port) {
    if (identity) {
        tls_.reset(SSL_CTX_new(TLS_server_method()));
        // Any failing step throws, so a server given an identity does not run without TLS, and it
        // accepts nothing older than TLS 1.2.
        if (!tls_ || SSL_CTX_set_min_proto_version(tls_.get(), TLS1_2_VERSION) != 1 ||
            SSL_CTX_use_certificate(tls_.get(), identity->certificate.get()) != 1 ||
            SSL_CTX_use_PrivateKey(tls_.get(), identity->key.get()) != 1)
            throw std::runtime_error("server smtp: TLS set-up failed");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    // A restart on the same port must not wait for the last run's connections to time out.
    const int reuse = 1;
    if (listener_ >= 0)
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("server smtp: cannot listen on 127.0.0.1:" + std::to_string(port));
    // For port 0 the kernel picks a free port, and getsockname reads it back so that port() and
    // url() report the real one.
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

std::string SmtpServer::url() const { return "smtp://localhost:" + std::to_string(port_); }

void SmtpServer::acceptLoop() {
    for (;;) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;  // shut down by stop()
        }
        std::lock_guard lock(mutex_);
        // This is checked under the same lock that stop() holds while it takes sessions_. A client
        // accepted during stop() is therefore closed rather than given a thread that no one joins.
        if (stopping_) {
            ::close(socket);
            return;
        }
        open_.insert(socket);
        sessions_.emplace_back([this, socket] { serve(socket); });
    }
}

void SmtpServer::serve(int socket) {
    // A client that hangs up must not end the process: its write then fails with EPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    SmtpConnection connection(socket, tls_.get());
    SmtpSession(connection, state_).run();
    // Before the socket closes, so that stop() never shuts down a reused descriptor.
    std::lock_guard lock(mutex_);
    open_.erase(socket);
}

void SmtpServer::stop() {
    if (listener_ < 0)
        return;
    std::vector<std::thread> sessions;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // These sockets are shut down, not closed, so blocked reads in the sessions return while
        // each serve() still closes its own descriptor.
        for (const int socket : open_)
            ::shutdown(socket, SHUT_RDWR);
        sessions.swap(sessions_);
    }
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (std::thread& session : sessions)
        session.join();
    ::close(listener_);
    listener_ = -1;
}

}  // namespace quenmar::sim
