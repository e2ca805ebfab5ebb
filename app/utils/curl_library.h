#pragma once

#include <curl/curl.h>

namespace quenmar {

// The functions of libcurl that the mail sender uses, bound by name when the first
// mail goes out. Linked with the program, libcurl and the twenty libraries it brings
// (Kerberos, LDAP, GnuTLS, SSH and more) were loaded at every start, before the
// window could show anything. A library or function that cannot be found raises the
// loader's error, and the next mail tries again.
class CurlLibrary {
public:
    static const CurlLibrary& get();

    decltype(&::curl_global_init) const globalInit;
    decltype(&::curl_version_info) const versionInfo;
    decltype(&::curl_easy_init) const easyInit;
    decltype(&::curl_easy_cleanup) const easyCleanup;
    decltype(&::curl_easy_setopt) const easySetopt;
    decltype(&::curl_easy_perform) const easyPerform;
    decltype(&::curl_easy_strerror) const easyStrerror;
    decltype(&::curl_slist_append) const slistAppend;
    decltype(&::curl_slist_free_all) const slistFreeAll;
    decltype(&::curl_mime_init) const mimeInit;
    decltype(&::curl_mime_free) const mimeFree;
    decltype(&::curl_mime_addpart) const mimeAddpart;
    decltype(&::curl_mime_data) const mimeData;
    decltype(&::curl_mime_type) const mimeType;
    decltype(&::curl_mime_encoder) const mimeEncoder;
    decltype(&::curl_mime_filename) const mimeFilename;

private:
    explicit CurlLibrary(void* library);
};

// Raises toolkit::Error with libcurl's text for a code other than CURLE_OK.
void checkCurl(CURLcode code);

// curl_easy_setopt through the bound library; raises as checkCurl.
template <typename Value>
void setCurlOption(CURL* easy, CURLoption option, Value value) {
    checkCurl(CurlLibrary::get().easySetopt(easy, option, value));
}

}  // namespace quenmar
