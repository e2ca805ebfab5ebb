/*
 * Runs the bench's reference transfers with libcurl's easy interface. fetch writes one GET,
 * optionally ranged and optionally after a HEAD, into a file. fetchRanges sends a HEAD and then
 * several ranged GETs on one handle, discarding the bodies. Both go through perform, which sets
 * the CA file and fail-on-error before each transfer and turns any libcurl error into
 * std::runtime_error. The constructor sets up libcurl's global state and the destructor tears it
 * down, so every transfer must run while a CurlBaseline exists.
 */
#include "curl_baseline.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace bench {

namespace {

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

size_t toFile(char* data, size_t size, size_t count, void* file) {
    // fwrite counts whole items, so multiplying by size gives the bytes written; any result short
    // of size times count makes libcurl abort the transfer with a write error.
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// Reports every byte as taken, so the transfer goes on while the body is dropped.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

CurlBaseline::CurlBaseline(std::string caFile) : caFile_(std::move(caFile)) { curl_global_init(CURL_GLOBAL_DEFAULT); }

CurlBaseline::~CurlBaseline() { curl_global_cleanup(); }

void CurlBaseline::perform(void* handle, const std::string& what) {
    // An empty caFile_ leaves libcurl's default certificate store in place.
    if (!caFile_.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile_.c_str());
    // HTTP statuses of 400 and up then fail the transfer, so an error page never passes as a
    // fetched file.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK)
        throw std::runtime_error(what + ": " + curl_easy_strerror(result));
}

void CurlBaseline::fetch(const std::string& url, const std::string& path, const std::string& range, bool headFirst) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot write " + path);
    Handle handle(curl_easy_init(), &curl_easy_cleanup);
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    if (headFirst) {
        curl_easy_setopt(handle.get(), CURLOPT_NOBODY, 1L);
        perform(handle.get(), "HEAD " + url);
        // The same handle is switched from HEAD back to a GET with a body, which keeps its
        // connection for the download.
        curl_easy_setopt(handle.get(), CURLOPT_NOBODY, 0L);
        curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
    }
    if (!range.empty())
        curl_easy_setopt(handle.get(), CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, toFile);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, file.get());
    perform(handle.get(), "GET " + url);
}

void CurlBaseline::fetchRanges(const std::string& url, const std::vector<std::string>& ranges) {
    // One handle, so the connection is reused as the app's client does.
    Handle handle(curl_easy_init(), &curl_easy_cleanup);
    curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(handle.get(), CURLOPT_NOBODY, 1L);
    perform(handle.get(), "HEAD " + url);
    curl_easy_setopt(handle.get(), CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
    for (const std::string& range : ranges) {
        curl_easy_setopt(handle.get(), CURLOPT_RANGE, range.c_str());
        perform(handle.get(), "GET " + url + " " + range);
    }
}

}  // namespace bench
