/*
 * Keeps every recorded request in one vector behind a mutex, with case-insensitive header lookup
 * on each record. Every method takes the lock, so queries return copies taken at one moment, and
 * the single listener is called inside the lock before the request is stored.
 */
#include "sim/request_log.h"

#include <algorithm>
#include <cctype>

namespace quenmar::sim {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    // Names match only when equal in length and letter by letter ignoring case, so "content-type"
    // finds "Content-Type".
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
    // The first matching entry wins when a header was sent twice.
    const auto found = std::ranges::find_if(headers, [&](const auto& entry) { return sameName(entry.first, name); });
    return found == headers.end() ? std::string() : found->second;
}

bool RecordedRequest::hasHeader(std::string_view name) const {
    return std::ranges::any_of(headers, [&](const auto& entry) { return sameName(entry.first, name); });
}

void RequestLog::add(RecordedRequest request) {
    std::lock_guard lock(mutex_);
    // Because the listener runs under the lock, it must not call back into this log, or it would
    // deadlock.
    if (listener_)
        listener_(request);
    requests_.push_back(std::move(request));
}

void RequestLog::onRequest(std::function<void(const RecordedRequest&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::vector<RecordedRequest> RequestLog::all() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> RequestLog::of(const std::string& server) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> found;
    std::ranges::copy_if(requests_, std::back_inserter(found), [&](const auto& r) { return r.server == server; });
    return found;
}

std::vector<RecordedRequest> RequestLog::of(const std::string& server, const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> found;
    std::ranges::copy_if(requests_, std::back_inserter(found),
                         [&](const auto& r) { return r.server == server && r.path == path; });
    return found;
}

std::size_t RequestLog::size() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace quenmar::sim
