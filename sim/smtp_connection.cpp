/*
 * Wraps one accepted socket for an SMTP session. receive() uses SSL_read once startTls() has set
 * ssl_, and recv before that. readLine() keeps unconsumed bytes in buffer_ across calls, so
 * several pipelined lines from one read come out one at a time. write() loops until all text is
 * sent, and drain() reads until the peer closes or the socket is shut down.
 */
#include "sim/smtp_connection.h"

#include <sys/socket.h>
#include <unistd.h>

namespace quenmar::sim {

SmtpConnection::SmtpConnection(int socket, SSL_CTX* tls) : socket_(socket), tls_(tls) {}

SmtpConnection::~SmtpConnection() {
    if (ssl_) {
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }
    ::close(socket_);
}

long SmtpConnection::receive(char* buffer, int size) {
    if (ssl_)
        return SSL_read(ssl_, buffer, size);
    return ::recv(socket_, buffer, static_cast<std::size_t>(size), 0);
}

std::optional<std::string> SmtpConnection::readLine(std::size_t limit) {
    for (;;) {
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            // A complete line whose break sits past limit is still refused. For example, with
            // limit 4096 a newline at index 5000 gives null.
            if (end > limit)
                return std::nullopt;
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        // This is checked before each read, so the buffer holds at most limit plus one chunk
        // before a line without a break is refused.
        if (buffer_.size() > limit)
            return std::nullopt;
        char chunk[16384];
        const long received = receive(chunk, sizeof chunk);
        if (received <= 0)
            return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(received));
    }
}

bool SmtpConnection::write(std::string_view text) {
    while (!text.empty()) {
        const long written = ssl_ ? SSL_write(ssl_, text.data(), static_cast<int>(text.size()))
                                  : ::send(socket_, text.data(), text.size(), MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        // send and SSL_write may take only part of the text, so the rest is sent again from where
        // the last call stopped.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool SmtpConnection::startTls() {
    if (!tls_ || ssl_)
        return false;
    buffer_.clear();
    ssl_ = SSL_new(tls_);
    if (!ssl_ || SSL_set_fd(ssl_, socket_) != 1 || SSL_accept(ssl_) != 1) {
        SSL_free(ssl_);
        ssl_ = nullptr;
        return false;
    }
    return true;
}

void SmtpConnection::drain() {
    char chunk[4096];
    while (receive(chunk, sizeof chunk) > 0) {
    }
}

}  // namespace quenmar::sim
