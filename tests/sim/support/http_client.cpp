/*
 * Implements HttpClient on libcurl easy handles. get, head, post and postForm all go through
 * request, which builds a fresh handle, performs it and frees it and its lists before returning.
 * Body bytes are collected by onBody, which also counts pieces and reports the running size to
 * onReceived. Header lines go through onHeader into a lower-case map. Every transfer is limited to
 * 30 seconds scaled by test_time.
 */
#include "support/http_client.h"

#include <algorithm>
#include <cctype>

#include "time_scale.h"

namespace {

// Lets onBody reach both the result and the callback through the one WRITEDATA pointer. It holds
// references to request's locals and lives only during that call.
struct Receiving {
    HttpResult& result;
    const std::function<void(std::size_t)>& onReceived;
};

size_t onBody(char* data, size_t size, size_t count, void* target) {
    auto* receiving = static_cast<Receiving*>(target);
    receiving->result.body.append(data, size * count);
    // One count per callback call, which is how a test sees a body that came in several pieces.
    ++receiving->result.writes;
    if (receiving->onReceived)
        receiving->onReceived(receiving->result.body.size());
    // Returning the full size tells libcurl all bytes were taken; any other count would abort the
    // transfer.
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* target) {
    auto* result = static_cast<HttpResult*>(target);
    const std::string line(data, size * count);
    // A status line starts each response's header block, so headers of an earlier response on the
    // same transfer are dropped and only the last response's headers remain.
    if (line.starts_with("HTTP/"))
        result->headers.clear();
    // Status lines and the blank line that ends the headers have no colon and are skipped. A
    // repeated header name keeps its last value.
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // "Content-Type:  text/html\r\n" gives the name "content-type" and the value "text/html":
        // leading spaces and the trailing CR LF are both removed.
        value.erase(value.find_last_not_of("\r\n") + 1);
        result->headers[name] = value;
    }
    return size * count;
}

}  // namespace

HttpClient::HttpClient(std::string caFile) : caFile_(std::move(caFile)) {}

HttpResult HttpClient::get(const std::string& url, const std::vector<std::string>& headers) const {
    return request("GET", url, headers, nullptr);
}

HttpResult HttpClient::head(const std::string& url) const { return request("HEAD", url, {}, nullptr); }

HttpResult HttpClient::post(const std::string& url, const std::string& body, const std::string& contentType) const {
    return request("POST", url, {"Content-Type: " + contentType}, &body);
}

HttpResult HttpClient::postForm(const std::string& url, const std::vector<FormPart>& parts,
                                const std::vector<std::string>& headers) const {
    return request("POST", url, headers, nullptr, &parts);
}

HttpResult HttpClient::request(const std::string& method, const std::string& url,
                               const std::vector<std::string>& headers, const std::string* body,
                               const std::vector<FormPart>* form) const {
    HttpResult result;
    Receiving receiving{result, onReceived};
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const std::string& header : headers)
        list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiving);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
    // A limit on the whole transfer, not only the connect, scaled like the rest of the test
    // timing.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(test_time::scaled(std::chrono::seconds(30)).count()));
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // With no CA file, curl's default trust store applies.
    if (!caFile_.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
    // GET is libcurl's default; HEAD needs NOBODY so curl does not wait for a body; other methods
    // are named through CUSTOMREQUEST.
    if (method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (method != "GET")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (body) {
        // POSTFIELDS keeps a pointer rather than a copy, which holds here because body belongs to
        // the caller for the whole call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }
    curl_mime* mime = nullptr;
    if (form) {
        mime = curl_mime_init(curl);
        for (const FormPart& part : *form) {
            curl_mimepart* field = curl_mime_addpart(mime);
            curl_mime_name(field, part.name.c_str());
            curl_mime_data(field, part.content.data(), part.content.size());
            // A part with a filename becomes a file upload typed application/octet-stream; without
            // one, it is a plain field.
            if (!part.filename.empty()) {
                curl_mime_filename(field, part.filename.c_str());
                curl_mime_type(field, "application/octet-stream");
            }
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    }
    result.code = curl_easy_perform(curl);
    // Stays 0 when no response arrived, for example when the connection or certificate check
    // failed.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_mime_free(mime);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return result;
}
