/*
 * C exports over the wide-text helpers. Each one turns any exception into 0, so no exception
 * crosses the C boundary. wcstombsex keeps only the low byte of each UTF-16 unit and returns the
 * byte count.
 */
#include <cstdlib>

#include "updater_api.h"
#include "wine/wide_text.h"

QUENMAR_C_API int strncmpiWex(const char16_t* a, const char16_t* b, int count) try {
    return updater::CompareNoCase(a, b, count);
} catch (...) {
    return 0;
}

QUENMAR_C_API int strlenWex(const char16_t* text) try {
    return static_cast<int>(updater::WideLength(text));
} catch (...) {
    return 0;
}

QUENMAR_C_API int wcstombsex(char** out, const char16_t* text) try {
    if (out == nullptr)
        return 0;
    const std::size_t units = updater::WideLength(text);
    *out = static_cast<char*>(std::malloc(units == 0 ? 1 : units));
    if (*out == nullptr)
        return 0;
    for (std::size_t i = 0; i < units; ++i)
        (*out)[i] = static_cast<char>(text[i] & 0xFF);
    return static_cast<int>(units);
} catch (...) {
    return 0;
}
