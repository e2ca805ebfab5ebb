#pragma once

#include <cstddef>
#include <string>

#include "qcore/export.h"

namespace qcore::internal {

// Converts between UTF-8 and UTF-16 (machine byte order). Each call replaces the destination.
class QCORE_API UnicodeConverter {
public:
    // Code points above U+FFFF become surrogate pairs; an invalid sequence becomes the unit 0xFFFF.
    static void toUTF16(const std::string& utf8, std::u16string& utf16);
    static void toUTF16(const char* utf8, std::size_t length, std::u16string& utf16);
    static void toUTF16(const char* utf8, std::u16string& utf16);

    // A unit that forms no character becomes "?".
    static void toUTF8(const std::u16string& utf16, std::string& utf8);
    static void toUTF8(const char16_t* utf16, std::size_t length, std::string& utf8);
    static void toUTF8(const char16_t* utf16, std::string& utf8);

    static constexpr char16_t kInvalidUnit = 0xFFFF;
};

}  // namespace qcore::internal
