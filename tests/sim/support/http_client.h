#pragma once

#include <curl/curl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

struct HttpResult {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
    int writes = 0;                              // how many pieces the body came in

    bool hasHeader(const std::string& name) const { return headers.count(name) != 0; }
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// A part of a multipart form: a file part (application/octet-stream) when it has a file name.
struct FormPart {
    std::string name;
    std::string content;
    std::string filename;
};

// A plain libcurl client: one connection per request, verifying the server
// against the given authority (none: plain HTTP only).
class HttpClient {
public:
    explicit HttpClient(std::string caFile = {});

    HttpResult get(const std::string& url, const std::vector<std::string>& headers = {}) const;
    HttpResult head(const std::string& url) const;
    HttpResult post(const std::string& url, const std::string& body, const std::string& contentType) const;
    // A multipart/form-data POST of the parts, in their order.
    HttpResult postForm(const std::string& url, const std::vector<FormPart>& parts,
                        const std::vector<std::string>& headers = {}) const;
    HttpResult request(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                       const std::string* body, const std::vector<FormPart>* form = nullptr) const;

    // Called on the requesting thread with the bytes of the body received so far, after each piece.
    std::function<void(std::size_t)> onReceived;

private:
    std::string caFile_;
};
