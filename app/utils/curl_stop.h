#pragma once

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace quenmar {

// Lets another thread end a libcurl transfer at once: the sockets it opens are
// shut down, which wakes any wait for the server, and the progress callback,
// which libcurl asks at least once a second, ends whatever else it does.
class CurlStop {
public:
    CurlStop() = default;
    CurlStop(const CurlStop&) = delete;
    CurlStop& operator=(const CurlStop&) = delete;

    // Before the transfer starts; this object outlives it.
    void attach(CURL* easy);
    // From any thread; the transfer then fails soon (CURLE_ABORTED_BY_CALLBACK or a
    // failed receive).
    void stop();

private:
    static curl_socket_t open(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int close(void* self, curl_socket_t socket);
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    std::atomic<bool> stopped_ = false;
    std::mutex mutex_;                    // guards sockets_ against a close during the stop
    std::vector<curl_socket_t> sockets_;  // open now
};

}  // namespace quenmar
