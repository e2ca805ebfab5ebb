#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenmar::sim {

// One request as a server received it, with the status it was answered with.
struct RecordedRequest {
    std::string server;
    std::string method;
    std::string path;   // decoded, without the query
    std::string query;  // raw, as sent after "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string bodySha256;  // hexadecimal
    int status = 0;

    // First value of a header, matched without regard to case; empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

// Every request of every server, in the order they were answered. Thread-safe.
class RequestLog {
public:
    void add(RecordedRequest request);
    // Called with every request as it is added, on the server's thread.
    void onRequest(std::function<void(const RecordedRequest&)> listener);
    std::vector<RecordedRequest> all() const;
    std::vector<RecordedRequest> of(const std::string& server) const;
    std::vector<RecordedRequest> of(const std::string& server, const std::string& path) const;
    std::size_t size() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::function<void(const RecordedRequest&)> listener_;
};

}  // namespace quenmar::sim
