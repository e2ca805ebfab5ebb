/*
 * Converts and compares text for the version code. Utf8ToWide turns UTF-8 into UTF-16 and replaces
 * each malformed sequence with U+FFFD. SameTextNoCase and CompareNoCase compare UTF-16 units after
 * LowerCaseUnit, one unit at a time, with no handling of surrogate pairs. Null pointers are read
 * as empty strings.
 */
#include "wine/wide_text.h"

#include "wine/lower_case_table.h"

namespace updater {
namespace {

const char16_t* OrEmpty(const char16_t* text) { return text ? text : u""; }

constexpr char16_t kReplacement = 0xFFFD;

// Length and payload bits of a UTF-8 lead byte; length 0 for a byte that cannot start a sequence.
std::size_t SequenceLength(unsigned char lead, char32_t& bits) {
    // For example, 0xC3 has the top bits 110, giving length 2 and payload 0x03. Continuation bytes
    // (10xxxxxx) and bytes from 0xF8 up give 0.
    if (lead < 0x80)
        return bits = lead, 1;
    if ((lead & 0xE0) == 0xC0)
        return bits = lead & 0x1F, 2;
    if ((lead & 0xF0) == 0xE0)
        return bits = lead & 0x0F, 3;
    if ((lead & 0xF8) == 0xF0)
        return bits = lead & 0x07, 4;
    return 0;
}

}  // namespace

int CompareNoCase(const char16_t* a, const char16_t* b, int count) {
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (int i = 0; i < count; ++i) {
        // The lowered units are compared as ints, so the sign of the difference gives the order.
        const int lowerA = LowerCaseUnit(a[i]);
        const int lowerB = LowerCaseUnit(b[i]);
        if (lowerA != lowerB)
            return lowerA - lowerB;
        // Stops at a's NUL, which matched b's lowered unit, so no unit past the end is read even
        // when count is larger.
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

std::size_t WideLength(const char16_t* text) { return std::char_traits<char16_t>::length(OrEmpty(text)); }

std::u16string Utf8ToWide(std::string_view utf8) {
    std::u16string wide;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t code = 0;
        const std::size_t length = SequenceLength(static_cast<unsigned char>(utf8[i]), code);
        std::size_t used = 1;
        // Continuation bytes are taken only while they carry the 10 prefix and bytes remain. A
        // short or broken sequence stops early, leaving used below length.
        while (length > 1 && used < length && i + used < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + used]) & 0xC0) == 0x80) {
            code = code << 6 | (static_cast<unsigned char>(utf8[i + used]) & 0x3F);
            ++used;
        }
        // Only the bytes actually consumed are skipped, so a broken sequence resumes at the byte
        // that broke it: "\xC3A" gives U+FFFD followed by "A".
        i += used;
        // Refused cases are a byte that cannot lead, a cut-off sequence, a code above 0x10FFFF and
        // a surrogate code; each yields one replacement unit.
        if (length == 0 || used < length || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            wide.push_back(kReplacement);
        } else if (code >= 0x10000) {
            // For example, U+1F600 minus 0x10000 is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and
            // 0xDC00 + 0x200 = 0xDE00.
            code -= 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(code));
        }
    }
    return wide;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
    const std::u16string wideA = Utf8ToWide(a);
    const std::u16string wideB = Utf8ToWide(b);
    // Unit counts are compared first, so the loop below can index both strings alike.
    if (wideA.size() != wideB.size())
        return false;
    for (std::size_t i = 0; i < wideA.size(); ++i) {
        if (LowerCaseUnit(wideA[i]) != LowerCaseUnit(wideB[i]))
            return false;
    }
    return true;
}

}  // namespace updater
