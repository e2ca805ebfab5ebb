#include "utils/curl_library.h"

#include <memory>

#include "toolkit/error.h"
#include "utils/native_loader.h"

namespace quenmar {

namespace {
// Only this exact file name is handed to the loader; no other name is tried.
constexpr const char* curlFile = "libcurl.so.4";
}

// Each member is looked up by symbol name and typed from curl.h's own declaration, so its type
// follows the header. A lookup that raises aborts the constructor, and no object is left behind.
CurlLibrary::CurlLibrary(void* library)
    : globalInit(lookupNativeFunction<decltype(::curl_global_init)>(library, "curl_global_init")),
      versionInfo(lookupNativeFunction<decltype(::curl_version_info)>(library, "curl_version_info")),
      easyInit(lookupNativeFunction<decltype(::curl_easy_init)>(library, "curl_easy_init")),
      easyCleanup(lookupNativeFunction<decltype(::curl_easy_cleanup)>(library, "curl_easy_cleanup")),
      easySetopt(lookupNativeFunction<decltype(::curl_easy_setopt)>(library, "curl_easy_setopt")),
      easyPerform(lookupNativeFunction<decltype(::curl_easy_perform)>(library, "curl_easy_perform")),
      easyStrerror(lookupNativeFunction<decltype(::curl_easy_strerror)>(library, "curl_easy_strerror")),
      slistAppend(lookupNativeFunction<decltype(::curl_slist_append)>(library, "curl_slist_append")),
      slistFreeAll(lookupNativeFunction<decltype(::curl_slist_free_all)>(library, "curl_slist_free_all")),
      mimeInit(lookupNativeFunction<decltype(::curl_mime_init)>(library, "curl_mime_init")),
      mimeFree(lookupNativeFunction<decltype(::curl_mime_free)>(library, "curl_mime_free")),
      mimeAddpart(lookupNativeFunction<decltype(::curl_mime_addpart)>(library, "curl_mime_addpart")),
      mimeData(lookupNativeFunction<decltype(::curl_mime_data)>(library, "curl_mime_data")),
      mimeType(lookupNativeFunction<decltype(::curl_mime_type)>(library, "curl_mime_type")),
      mimeEncoder(lookupNativeFunction<decltype(::curl_mime_encoder)>(library, "curl_mime_encoder")),
      mimeFilename(lookupNativeFunction<decltype(::curl_mime_filename)>(library, "curl_mime_filename")) {}

const CurlLibrary& CurlLibrary::get() {
    // Kept once bound; a failed opening raises and leaves the next call to try again.
    static std::unique_ptr<const CurlLibrary> bound;
    if (!bound)
        bound.reset(new CurlLibrary(openNativeLibrary(curlFile)));
    return *bound;
}

// The error text comes through get, which is already bound whenever a code came from a bound
// function.
void checkCurl(CURLcode code) {
    if (code != CURLE_OK)
        throw toolkit::Error(QStringLiteral("libcurl: ") + QString::fromUtf8(CurlLibrary::get().easyStrerror(code)));
}

}  // namespace quenmar
