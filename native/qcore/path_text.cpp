/*
 * Bridges wide and quoted path text to qcore::String: wide text passes through UTF-16 in both
 * directions, one code unit per wide character, and quoting uses String's helpers with a double
 * quote as the mark.
 */
#include "qcore/path_text.h"

#include "qcore/string.h"

namespace qfilesys {

std::wstring ToUnicode(const std::string& text) {
    const std::u16string utf16 = qcore::String(text.data(), text.size()).ToW();
    return std::wstring(utf16.begin(), utf16.end());
}

std::string FromUnicode(const std::wstring& text) {
    std::u16string utf16;
    utf16.reserve(text.size());
    for (wchar_t c : text)
        utf16.push_back(static_cast<char16_t>(c & 0xFFFF));
    return qcore::String(utf16).Str();
}

std::string __add_quotes(const std::string& text) {
    return qcore::String::AddQuotes(qcore::String(text.data(), text.size()), "\"", "\"\"").Str();
}

std::string __remove_quotes(const char* text) { return qcore::String::RemoveQuotes(text, '"').Str(); }

}  // namespace qfilesys
