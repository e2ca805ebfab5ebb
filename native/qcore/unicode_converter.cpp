/*
 * Converts between UTF-8 and UTF-16 in machine order. UTF-8 to UTF-16 walks code points with
 * TextIterator and builds the units directly. UTF-16 to UTF-8 hands the units as bytes to a
 * TextConverter with '?' as the replacement. Pointer overloads turn null input into empty output.
 */
#include "qcore/unicode_converter.h"

#include <climits>
#include <cstring>

#include "qcore/text_converter.h"
#include "qcore/text_iterator.h"
#include "qcore/utf16_encoding.h"
#include "qcore/utf8_encoding.h"

namespace qcore::internal {

void UnicodeConverter::toUTF16(const std::string& utf8, std::u16string& utf16) {
    utf16.clear();
    const UTF8Encoding encoding;
    const TextIterator end(utf8);
    for (TextIterator it(utf8, encoding); it != end; ++it) {
        const int codePoint = *it;
        if (codePoint < 0) {
            // Each invalid step adds one 0xFFFF unit.
            utf16.push_back(kInvalidUnit);
        } else if (codePoint <= 0xFFFF) {
            utf16.push_back(static_cast<char16_t>(codePoint));
        } else {
            // Example U+1F600: offset 0xF600 gives high 0xD800 | 0x3D = 0xD83D and low 0xDC00 |
            // 0x200 = 0xDE00.
            const int offset = codePoint - 0x10000;
            utf16.push_back(static_cast<char16_t>(0xD800 | (offset >> 10)));
            utf16.push_back(static_cast<char16_t>(0xDC00 | (offset & 0x3FF)));
        }
    }
}

void UnicodeConverter::toUTF16(const char* utf8, std::size_t length, std::u16string& utf16) {
    if (!utf8 || length == 0) {
        utf16.clear();
        return;
    }
    toUTF16(std::string(utf8, length), utf16);
}

void UnicodeConverter::toUTF16(const char* utf8, std::u16string& utf16) {
    toUTF16(utf8, utf8 ? std::strlen(utf8) : 0, utf16);
}

void UnicodeConverter::toUTF8(const std::u16string& utf16, std::string& utf8) {
    toUTF8(utf16.data(), utf16.size(), utf8);
}

void UnicodeConverter::toUTF8(const char16_t* utf16, std::size_t length, std::string& utf8) {
    utf8.clear();
    if (!utf16)
        return;
    const UTF16Encoding source(UTF16Encoding::NATIVE_BYTE_ORDER);
    const UTF8Encoding target;
    const TextConverter converter(source, target, '?');
    // The converter counts in int; convert very long texts piece by piece, never splitting a pair.
    constexpr std::size_t kPiece = INT_MAX / 4;
    while (length > 0) {
        std::size_t piece = length < kPiece ? length : kPiece;
        // When a cut piece would end on a high surrogate, it is shortened by one unit so the pair
        // goes whole into the next piece.
        if (piece < length && utf16[piece - 1] >= 0xD800 && utf16[piece - 1] <= 0xDBFF)
            --piece;
        converter.convert(utf16, static_cast<int>(piece * 2), utf8);
        utf16 += piece;
        length -= piece;
    }
}

void UnicodeConverter::toUTF8(const char16_t* utf16, std::string& utf8) {
    std::size_t length = 0;
    if (utf16) {
        // The length stops at the first zero unit, which is not converted.
        while (utf16[length])
            ++length;
    }
    toUTF8(utf16, length, utf8);
}

}  // namespace qcore::internal
