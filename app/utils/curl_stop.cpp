/*
 * Installs callbacks on one easy handle so another thread can end its transfer. open and close
 * keep the list of sockets the transfer holds, stop shuts each of them down, and progress reports
 * the stop flag to libcurl.
 */
#include "utils/curl_stop.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "utils/curl_library.h"

namespace quenmar {

void CurlStop::attach(CURL* easy) {
    setCurlOption(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlStop::open);
    setCurlOption(easy, CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
    setCurlOption(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlStop::close);
    setCurlOption(easy, CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this));
    setCurlOption(easy, CURLOPT_XFERINFOFUNCTION, &CurlStop::progress);
    setCurlOption(easy, CURLOPT_XFERINFODATA, static_cast<void*>(this));
    setCurlOption(easy, CURLOPT_NOPROGRESS, 0L);
}

void CurlStop::stop() {
    // Set before the lock: open checks the flag under the same lock, so either it refuses the
    // socket or the socket is already in the list that is shut down.
    stopped_ = true;
    const std::lock_guard locked(mutex_);
    for (const curl_socket_t socket : sockets_)
        ::shutdown(socket, SHUT_RDWR);
}

curl_socket_t CurlStop::open(void* self, curlsocktype, curl_sockaddr* address) {
    auto* stop = static_cast<CurlStop*>(self);
    // Under the lock: a stop that comes now must find the socket.
    const std::lock_guard locked(stop->mutex_);
    if (stop->stopped_)
        return CURL_SOCKET_BAD;
    // SOCK_CLOEXEC keeps the socket out of any child process started meanwhile.
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD)
        stop->sockets_.push_back(socket);
    return socket;
}

int CurlStop::close(void* self, curl_socket_t socket) {
    auto* stop = static_cast<CurlStop*>(self);
    // Under the lock: the number may be reused once closed.
    const std::lock_guard locked(stop->mutex_);
    std::erase(stop->sockets_, socket);
    return ::close(socket);
}

int CurlStop::progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CurlStop*>(self)->stopped_ ? 1 : 0;
}

}  // namespace quenmar
