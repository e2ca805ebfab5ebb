#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/certificate_authority.h"
#include "sim/state.h"

namespace quenmar::sim {

// The support mailbox's SMTP server on a loopback port: one thread that
// accepts and one per connection (SmtpSession). STARTTLS uses the identity given
// to start(); without one it is not offered. What it receives goes to State::mail().
class SmtpServer {
public:
    explicit SmtpServer(State& state);
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    // Listens on port of 127.0.0.1, a free one for 0.
    void start(const TlsIdentity* identity, int port = 0);
    // Ends every session, also those waiting for their client.
    void stop();
    int port() const { return port_; }
    std::string url() const;  // "smtp://localhost:PORT"

private:
    struct SslContextFree {
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };

    void acceptLoop();
    void serve(int socket);

    State& state_;
    std::unique_ptr<SSL_CTX, SslContextFree> tls_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::set<int> open_;  // the sockets of running sessions
    std::vector<std::thread> sessions_;
};

}  // namespace quenmar::sim
