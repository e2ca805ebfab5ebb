/*
 * Implements strict UTF-8 for TextEncoding: a 256-entry table built at compile time gives each
 * byte's character or negative sequence length, queryConvert checks and decodes one sequence
 * against the standard's ranges, and convert(int, ...) writes one code point.
 */
#include "qcore/utf8_encoding.h"

#include "qcore/string.h"

namespace qcore::internal {

namespace {

// Entries: the byte itself for ASCII, -1 for continuation bytes and 0xFE/0xFF, and -n for the lead
// of an n-byte form, up to the 5- and 6-byte leads.
constexpr TextEncoding::CharacterMap makeMap() {
    TextEncoding::CharacterMap map{};
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80)
            map[b] = b;
        else if (b < 0xC0)
            map[b] = -1;
        else if (b < 0xE0)
            map[b] = -2;
        else if (b < 0xF0)
            map[b] = -3;
        else if (b < 0xF8)
            map[b] = -4;
        else if (b < 0xFC)
            map[b] = -5;
        else if (b < 0xFE)
            map[b] = -6;
        else
            map[b] = -1;
    }
    return map;
}

constexpr TextEncoding::CharacterMap kMap = makeMap();

bool continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// The range the second byte must lie in after `first` (the standard's table of well-formed sequences).
bool secondByteFits(unsigned char first, unsigned char second) {
    switch (first) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return continuation(second);
    }
}

}  // namespace

const char* UTF8Encoding::canonicalName() const { return "UTF-8"; }

bool UTF8Encoding::isA(const String& name) const { return nameIsOneOf(name, {"UTF-8", "UTF8"}); }

const TextEncoding::CharacterMap& UTF8Encoding::characterMap() const { return kMap; }

int UTF8Encoding::convert(const unsigned char* bytes) const {
    const int n = kMap[*bytes];
    // Reads as many bytes as the lead byte asks for, so the caller must have that many readable.
    return queryConvert(bytes, n >= 0 ? 1 : -n);
}

int UTF8Encoding::queryConvert(const unsigned char* bytes, int length) const {
    if (length < 1)
        return -1;
    const int n = kMap[bytes[0]];
    if (n >= 0)
        return n;
    if (n < -4 || n == -1)
        return -1;
    const int needed = -n;
    // Too few bytes gives the negative needed length, not -1, so a caller can tell a truncated
    // sequence from an invalid one.
    if (length < needed)
        return n;
    // Leads 0xC0 and 0xC1 could only encode overlong forms, and leads above 0xF4 would exceed
    // U+10FFFF.
    if (bytes[0] < 0xC2 || bytes[0] > 0xF4 || !secondByteFits(bytes[0], bytes[1]))
        return -1;
    // Example: E2 82 AC masks 0xE2 with 0x0F to 2, then adds 6 bits per byte: 0x82, then 0x20AC.
    int codePoint = bytes[0] & (0x7F >> needed);
    for (int i = 1; i < needed; ++i) {
        if (!continuation(bytes[i]))
            return -1;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    return codePoint;
}

int UTF8Encoding::sequenceLength(const unsigned char* bytes, int length) const {
    if (length <= 0)
        return -1;
    const int n = kMap[bytes[0]];
    return n >= 0 ? 1 : -n;
}

int UTF8Encoding::convert(int codePoint, unsigned char* bytes, int length) const {
    int count = 0;
    if (codePoint < 0)
        return 0;
    if (codePoint < 0x80)
        count = 1;
    else if (codePoint < 0x800)
        count = 2;
    else if (codePoint <= 0xFFFF)
        count = 3;
    else if (codePoint <= 0x10FFFF)
        count = 4;
    else
        return 0;
    // A null or short buffer makes this a query: the needed byte count comes back and nothing is
    // written.
    if (!bytes || length < count)
        return count;
    if (count == 1) {
        bytes[0] = static_cast<unsigned char>(codePoint);
        return 1;
    }
    static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Example: U+00E9 needs 2 bytes; the low 6 bits 0x29 give 0xA9, and the remaining 3 joins lead
    // 0xC0 to give 0xC3.
    for (int i = count - 1; i > 0; --i) {
        bytes[i] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    bytes[0] = static_cast<unsigned char>(kLead[count] | codePoint);
    return count;
}

}  // namespace qcore::internal
