#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace updater {

// NUL-terminated UTF-16 texts as the Windows version API handles them; a null text counts as empty.
int CompareNoCase(const char16_t* a, const char16_t* b, int count);
std::size_t WideLength(const char16_t* text);

// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string Utf8ToWide(std::string_view utf8);

// Whether two UTF-8 texts are equal unit by unit through the lower-case table.
bool SameTextNoCase(std::string_view a, std::string_view b);

}  // namespace updater
