#pragma once

#include <openssl/ssl.h>

#include <optional>
#include <string>
#include <string_view>

namespace quenmar::sim {

// One client's socket as the SMTP server speaks over it: plain until startTls(),
// then TLS. Reads lines and writes replies, blocking; the server ends a session
// that waits here by shutting the socket down. Owns the socket.
class SmtpConnection {
public:
    SmtpConnection(int socket, SSL_CTX* tls);
    ~SmtpConnection();
    SmtpConnection(const SmtpConnection&) = delete;
    SmtpConnection& operator=(const SmtpConnection&) = delete;

    // The next line without its line break (CRLF, or a bare LF); null when the
    // peer is gone or the line runs over limit bytes.
    std::optional<std::string> readLine(std::size_t limit);
    bool write(std::string_view text);
    // The TLS handshake as the server. Input that came before it is dropped, so
    // nothing sent in the clear counts as sent over TLS.
    bool startTls();
    bool secure() const { return ssl_ != nullptr; }
    bool canStartTls() const { return tls_ != nullptr; }
    // Reads and drops everything until the peer closes.
    void drain();

private:
    long receive(char* buffer, int size);

    int socket_;
    SSL_CTX* tls_;
    SSL* ssl_ = nullptr;
    std::string buffer_;
};

}  // namespace quenmar::sim
