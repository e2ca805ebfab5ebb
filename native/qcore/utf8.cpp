/*
 * Validates, repairs, steps through, compares and case-maps UTF-8 byte strings, all through one
 * shared UTF8Encoding. Each helper measures what is left with available() and decodes with
 * decode(), which yields a code point or -1. Each routine then decides for itself what an invalid
 * sequence means: IsValidUTF8 rejects it, MakeValidUTF8 reads its bytes as Windows-1250, ThisChar
 * reports 0, and the comparisons compare it as -1. The comparison overloads differ only in how
 * part and whole cut their arguments into byte ranges before compareRanges walks them.
 */
#include "qcore/utf8.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "qcore/text_converter.h"
#include "qcore/unicode.h"
#include "qcore/utf8_encoding.h"
#include "qcore/windows1250_encoding.h"

namespace qcore::internal {

namespace {

// Built on first use and never destroyed: strings may be made during static initialisation and
// destruction of other files.
const UTF8Encoding& utf8Encoding() {
    static const UTF8Encoding* const encoding = new UTF8Encoding();
    return *encoding;
}

const Windows1250Encoding& windows1250Encoding() {
    static const Windows1250Encoding* const encoding = new Windows1250Encoding();
    return *encoding;
}

const unsigned char* bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

// The encoding API takes int lengths, so a longer remainder is capped at INT_MAX rather than
// wrapped into a negative count.
int available(const char* position, const char* end) {
    return static_cast<int>(std::min<std::ptrdiff_t>(end - position, INT_MAX));
}

// The code point at `position`, -1 when no complete valid sequence starts there.
int decode(const char* position, const char* end) {
    return utf8Encoding().decodeAvailable(bytes(position), available(position, end));
}

// Walks both ranges in step, one character each, and answers at the first differing code point. An
// invalid sequence decodes to -1, so without ignoreCase it orders before every valid character.
int compareRanges(const char* a, const char* aEnd, const char* b, const char* bEnd, bool ignoreCase) {
    while (a < aEnd && b < bEnd) {
        int ca = decode(a, aEnd);
        int cb = decode(b, bEnd);
        if (ignoreCase) {
            ca = Unicode::toLower(ca);
            cb = Unicode::toLower(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        a += utf8Encoding().stepLength(bytes(a), available(a, aEnd));
        b += utf8Encoding().stepLength(bytes(b), available(b, bEnd));
    }
    if (a < aEnd)
        return 1;
    return b < bEnd ? -1 : 0;
}

// The part [pos, pos + count) of s, clamped to s as a substring would be (without raising).
struct Range {
    const char* begin;
    const char* end;
};

// Example: for a 5-byte string, pos 7 becomes 5 and count 3 becomes 0, giving an empty range;
// count npos becomes everything after pos.
Range part(const std::string& s, UTF8::size_type pos, UTF8::size_type count) {
    pos = std::min(pos, s.size());
    count = std::min(count, s.size() - pos);
    return {s.data() + pos, s.data() + pos + count};
}

Range whole(const std::string& s) { return {s.data(), s.data() + s.size()}; }

Range whole(const char* s) { return {s, s + (s ? std::strlen(s) : 0)}; }

// An empty iterator range becomes two null pointers because dereferencing end is not allowed;
// otherwise std::string storage is contiguous, so the iterator span maps onto the same bytes.
Range whole(UTF8::const_iterator begin, UTF8::const_iterator end) {
    if (begin == end)
        return {nullptr, nullptr};
    const char* first = &*begin;
    return {first, first + (end - begin)};
}

int compareParts(Range a, Range b, bool ignoreCase) {
    return compareRanges(a.begin, a.end, b.begin, b.end, ignoreCase);
}

// Re-encodes UTF-8 to UTF-8 through TextConverter, with transform applied to each code point and
// '?' as the replacement character.
std::string converted(const std::string& s, TextConverter::Transform transform) {
    std::string result;
    TextConverter(utf8Encoding(), utf8Encoding(), '?').convert(s, result, transform);
    return result;
}

}  // namespace

bool UTF8::IsValidUTF8(const char* data, std::size_t length) {
    if (!data)
        return true;
    const char* end = data + length;
    for (const char* p = data; p < end; p += utf8Encoding().stepLength(bytes(p), available(p, end))) {
        if (decode(p, end) < 0)
            return false;
    }
    return true;
}

void UTF8::MakeValidUTF8(std::string& s) {
    if (IsValidUTF8(s.data(), s.size()))
        return;
    const TextConverter fromWindows1250(windows1250Encoding(), utf8Encoding(), '?');
    std::string repaired;
    repaired.reserve(s.size() + s.size() / 2);
    const char* end = s.data() + s.size();
    for (const char* p = s.data(); p < end;) {
        if (decode(p, end) >= 0) {
            const int length = utf8Encoding().stepLength(bytes(p), available(p, end));
            repaired.append(p, length);
            p += length;
        } else {
            // Only this one byte is converted, and the loop then tries to decode again at the next
            // byte, so a following byte that starts a valid sequence is kept as UTF-8.
            fromWindows1250.convert(p, 1, repaired);
            ++p;
        }
    }
    s.swap(repaired);
}

const char* UTF8::NextChar(const char* position, const char* end) {
    if (position >= end)
        return end;
    // The length comes from the lead byte alone, so a damaged sequence is still stepped over as a
    // unit; example: lead 0xE2 with only two bytes left gives 3, which reaches past end and is
    // clamped to end.
    const int length = utf8Encoding().sequenceLength(bytes(position), available(position, end));
    if (length <= 0)
        return position + 1;
    return length >= end - position ? end : position + length;
}

const char* UTF8::PrevChar(const char* position, const char* begin) {
    if (position <= begin)
        return begin;
    --position;
    // Backs over bytes of the form 10xxxxxx; example: from just after E2 82 AC it steps back over
    // 0xAC and 0x82 and stops on the lead 0xE2.
    while (position > begin && (*bytes(position) & 0xC0) == 0x80)
        --position;
    return position;
}

int UTF8::ThisChar(const char* position, const char* end) {
    if (!position || position >= end)
        return 0;
    // decode's -1 for an invalid or truncated sequence becomes 0, the same value as at the end.
    return std::max(decode(position, end), 0);
}

int UTF8::CountChar(const char* begin, const char* end) {
    int count = 0;
    // Counts NextChar steps, so an invalid sequence counts as one character and each stray byte as
    // one more.
    for (const char* p = begin; p < end; p = NextChar(p, end))
        ++count;
    return count;
}

int UTF8::compare(const std::string& s1, const std::string& s2) { return compareParts(whole(s1), whole(s2), false); }

int UTF8::compare(const std::string& s1, size_type pos, size_type count, const_iterator begin, const_iterator end) {
    return compareParts(part(s1, pos, count), whole(begin, end), false);
}

int UTF8::icompare(const std::string& s1, const std::string& s2) { return compareParts(whole(s1), whole(s2), true); }

int UTF8::icompare(const std::string& s1, size_type count, const std::string& s2) {
    // The same count cuts both strings, so only their first count bytes take part.
    return compareParts(part(s1, 0, count), part(s2, 0, count), true);
}

int UTF8::icompare(const std::string& s1, size_type count1, const std::string& s2, size_type count2) {
    return compareParts(part(s1, 0, count1), part(s2, 0, count2), true);
}

int UTF8::icompare(const std::string& s1, size_type pos, size_type count, const std::string& s2) {
    return compareParts(part(s1, pos, count), whole(s2), true);
}

int UTF8::icompare(const std::string& s1, size_type pos1, size_type count1, const std::string& s2, size_type pos2) {
    // Both parts are cut to the bytes s2 still has after pos2; example: s2 of 10 bytes, pos2 4 and
    // count1 20 give k 6, so at most 6 bytes of each side are compared; pos2 past the end gives k
    // 0.
    const size_type k = std::min(count1, s2.size() - std::min(pos2, s2.size()));
    return compareParts(part(s1, pos1, k), part(s2, pos2, k), true);
}

int UTF8::icompare(const std::string& s1, size_type pos1, size_type count1, const std::string& s2, size_type pos2,
                   size_type count2) {
    return compareParts(part(s1, pos1, count1), part(s2, pos2, count2), true);
}

int UTF8::icompare(const std::string& s1, size_type pos, size_type count, const_iterator begin, const_iterator end) {
    return compareParts(part(s1, pos, count), whole(begin, end), true);
}

int UTF8::icompare(const std::string& s1, size_type pos, size_type count, const char* s2) {
    return compareParts(part(s1, pos, count), whole(s2), true);
}

int UTF8::icompare(const std::string& s1, size_type pos, const char* s2) {
    return compareParts(part(s1, pos, std::string::npos), whole(s2), true);
}

int UTF8::icompare(const std::string& s1, const char* s2) { return compareParts(whole(s1), whole(s2), true); }

std::string UTF8::toUpper(const std::string& s) { return converted(s, Unicode::toUpper); }

std::string UTF8::toLower(const std::string& s) { return converted(s, Unicode::toLower); }

// Builds a new string and assigns it back, since the mapped text can differ in byte length, for
// instance when an invalid sequence becomes a single '?'.
std::string& UTF8::toUpperInPlace(std::string& s) {
    s = toUpper(s);
    return s;
}

std::string& UTF8::toLowerInPlace(std::string& s) {
    s = toLower(s);
    return s;
}

void UTF8::removeBOM(std::string& s) {
    // A string shorter than three bytes compares unequal here and is left as it is.
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0)
        s.erase(0, 3);
}

}  // namespace qcore::internal
