/*
 * Implements String, which keeps its text as UTF-8 bytes in data_ and works on them either as
 * bytes or, through StringIterator, as characters. Constructors and assignments from raw bytes
 * pass them through UTF8::MakeValidUTF8. Appending or joining text already held by a String skips
 * that step, since joining valid UTF-8 gives valid UTF-8. Conversions go through UnicodeConverter
 * for UTF-16 and TextConverter for Windows-1250. Searches return a StringIterator that stands at
 * the end when nothing matches, and splitting collects (start, length) cuts that piecesBetween
 * turns into pieces.
 */
#include "qcore/string.h"

#include <algorithm>
#include <cstring>

#include "qcore/char_map.h"
#include "qcore/text_converter.h"
#include "qcore/unicode.h"
#include "qcore/unicode_converter.h"
#include "qcore/utf8.h"
#include "qcore/utf8_encoding.h"
#include "qcore/windows1250_encoding.h"

namespace qcore {

using internal::UnicodeConverter;
using internal::UTF8;

namespace {

// Takes the bytes by value, so the repair works on its own copy and the result can be moved out.
std::string repaired(std::string bytes) {
    UTF8::MakeValidUTF8(bytes);
    return bytes;
}

// Encodes one UTF-16 code unit as UTF-8, for single-character appends and replacements.
std::string utf8Of(char16_t c) {
    std::string bytes;
    UnicodeConverter::toUTF8(&c, 1, bytes);
    return bytes;
}

// Only bytes below 0x80 are looked up, so no byte of a multibyte UTF-8 sequence is ever trimmed as
// white space.
bool isAsciiWhiteSpace(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && (CharMap::CharProperties[b] & CharMap::kWhiteSpace) != 0;
}

std::vector<String> piecesBetween(const std::string& text, const std::vector<std::pair<std::size_t, std::size_t>>& cuts,
                                  bool skipEmpty) {
    // `cuts` holds (start, length) of each separator found, in order.
    std::vector<String> pieces;
    // The first byte after the previous separator.
    std::size_t start = 0;
    auto add = [&](std::size_t end) {
        // With skipEmpty a piece is kept only when it has at least one byte; without it, adjacent
        // separators give empty pieces.
        if (!skipEmpty || end > start)
            pieces.emplace_back(text.data() + start, end - start);
    };
    // Example: "a,,b" with cuts (1,1) and (2,1) gives "a", "" and then, after the loop, "b"; with
    // skipEmpty the empty middle piece is dropped.
    for (const auto& [at, length] : cuts) {
        add(at);
        start = at + length;
    }
    // The tail after the last cut is added here, so an empty text yields one empty piece unless
    // skipEmpty is set, and then none.
    if (!(skipEmpty && text.empty()))
        add(text.size());
    return pieces;
}

}  // namespace

// A single byte of 0x80 or above is not valid UTF-8 on its own, so it goes through the repair.
String::String(char c) : data_(repaired(std::string(1, c))) {}

// A null pointer gives an empty string.
String::String(const char* text) : data_(text ? repaired(text) : std::string()) {}

// A null data pointer gives an empty string whatever bytes says.
String::String(const char* data, std::size_t bytes)
    : data_(data ? repaired(std::string(data, bytes)) : std::string()) {}

String::String(std::string bytes, bool validate) : data_(std::move(bytes)) {
    if (validate)
        UTF8::MakeValidUTF8(data_);
}

String::String(const StringIterator& from, const StringIterator& to) : String(from.GetRange(to)) {}

String::String(const std::u16string& utf16) { UnicodeConverter::toUTF8(utf16, data_); }

String& String::operator=(char c) { return *this = String(c); }

String& String::operator=(const char* text) { return *this = String(text); }

// Unlike the String(std::string, bool) constructor, assignment from raw bytes always repairs.
String& String::operator=(const std::string& bytes) {
    data_ = repaired(bytes);
    return *this;
}

// Takes the caller's bytes and hands back the old ones; the taken bytes are repaired after the
// swap.
void String::swap(std::string& bytes) {
    data_.swap(bytes);
    UTF8::MakeValidUTF8(data_);
}

String& String::operator+=(const String& text) {
    // Both sides are already valid, so their concatenation needs no repair.
    data_ += text.data_;
    return *this;
}

String& String::operator+=(const char* text) {
    if (!text)
        return *this;
    // Valid input is appended directly, which avoids the copy that repaired makes.
    if (UTF8::IsValidUTF8(text, std::strlen(text)))
        data_ += text;
    else
        data_ += repaired(text);
    return *this;
}

String& String::operator+=(char c) {
    data_ += String(c).data_;
    return *this;
}

String& String::operator+=(char16_t c) {
    data_ += utf8Of(c);
    return *this;
}

// Counts characters, not bytes, and does so again on each call.
int String::Length() const { return UTF8::CountChar(data_.data(), data_.data() + data_.size()); }

bool String::IsValidUTF8() const { return UTF8::IsValidUTF8(data_.data(), data_.size()); }

void String::MakeValidUTF8() { UTF8::MakeValidUTF8(data_); }

std::u16string String::ToW() const {
    std::u16string utf16;
    UnicodeConverter::toUTF16(data_, utf16);
    return utf16;
}

// Overwrites this string with the converted text and returns a copy of it.
String String::FromW(const std::u16string& utf16) {
    UnicodeConverter::toUTF8(utf16, data_);
    return *this;
}

String String::FromW(const char16_t* data, std::size_t count) {
    UnicodeConverter::toUTF8(data, count, data_);
    return *this;
}

std::string String::ToA() const {
    std::string bytes;
    internal::TextConverter(internal::UTF8Encoding(), internal::Windows1250Encoding(), '?').convert(data_, bytes);
    return bytes;
}

// Reads the bytes as Windows-1250 and replaces this string's content with their UTF-8 form; a null
// data pointer leaves it empty.
String String::FromA(const char* data, std::size_t count) {
    std::string utf8;
    if (data) {
        const internal::Windows1250Encoding windows1250;
        const internal::UTF8Encoding utf8Encoding;
        const internal::TextConverter converter(windows1250, utf8Encoding, '?');
        std::size_t done = 0;
        // The converter counts in int.
        while (done < count) {
            // The converter takes an int count, so the input is fed in pieces of at most 2^30
            // bytes, in order; Windows-1250 uses one byte per character, so no character is split
            // between pieces.
            const std::size_t piece = std::min<std::size_t>(count - done, 1u << 30);
            converter.convert(data + done, static_cast<int>(piece), utf8);
            done += piece;
        }
    }
    data_.swap(utf8);
    return *this;
}

// Reads this String's own stored bytes as Windows-1250.
String String::FromA(const String& bytes) {
    const std::string copy = bytes.data_;
    return FromA(copy.data(), copy.size());
}

String String::FromConsole(const String& text) { return *this = text; }

std::size_t String::ToBuffer(char* destination, std::size_t size, bool ellipsis, bool terminatorOptional) const {
    if (size == 0 || !destination)
        return 0;
    // One byte is kept for the zero unless the zero is optional.
    const std::size_t room = terminatorOptional ? size : size - 1;
    StringIterator cut = Begin();
    // IncByBytes stops before any character that would cross room, so only whole characters are
    // copied.
    cut.IncByBytes(static_cast<int>(std::min<std::size_t>(room, 0x7FFFFFFF)));
    const bool whole = cut.IsEnd();
    // Example: "abcdefgh" with size 6 and ellipsis: room is 5 and the cut lands after "abcde".
    // Backing off more than 3 bytes leaves "a", so "a..." and a zero are written, and 4 is
    // returned.
    if (ellipsis && !whole)
        cut.DecByBytes(3);  // drops at least 4 bytes
    const auto copied = static_cast<std::size_t>(cut.ByteIdx());
    std::memcpy(destination, data_.data(), copied);
    std::size_t written = copied;
    // When room is under 3, backing off reaches the start and "..." does not fit, so only the zero
    // is written; with room 3 the result is "..." alone.
    if (ellipsis && !whole && room - written >= 3) {
        std::memcpy(destination + written, "...", 3);
        written += 3;
    }
    // Without terminatorOptional, written is at most size - 1 and the zero always fits; with it, a
    // buffer filled exactly gets no zero.
    if (written < size)
        destination[written] = '\0';
    return written;
}

String String::Left(int n) const {
    // A negative n gives empty text; an n past the end is stopped by the iterator, which gives the
    // whole text.
    if (n < 0)
        return String();
    return Left(Begin() + n);
}

String String::Left(const StringIterator& to) const {
    // The byte index is clamped to the text, so no index can reach past data_.
    const auto bytes = static_cast<std::size_t>(std::clamp(to.ByteIdx(), 0, static_cast<int>(data_.size())));
    return String(data_.data(), bytes);
}

String String::Mid(int first, int count) const {
    const int length = Length();
    // A negative count means everything from first to the end.
    if (count < 0)
        count = length - first;
    // A negative first shortens count by the same amount: on "abcdef", Mid(-2, 5) becomes Mid(0,
    // 3), which is "abc".
    if (first < 0) {
        count += first;
        first = 0;
    }
    // A start at or past the end, or a count that the shift made negative, gives empty text.
    if (count < 0 || first >= length)
        return String();
    return Mid(Begin() + first, count);
}

String String::Mid(const StringIterator& from, const StringIterator& to) const { return from.GetRange(to); }

String String::Mid(const StringIterator& from, int count) const {
    // A negative count takes the rest of the text.
    if (count < 0)
        return from.GetRange();
    return from.GetRange(from + count);
}

StringIterator String::Find(char16_t c) const {
    StringIterator it = Begin();
    // Compares with the iterator's 16-bit character, which for a code point above U+FFFF is only
    // its low 16 bits.
    while (!it.IsEnd() && *it != c)
        ++it;
    return it;
}

StringIterator String::Find(const String& needle) const {
    // An empty needle is reported as not found.
    if (needle.IsEmpty())
        return End();
    // The needle's first character is only a filter; a match is confirmed by comparing all of the
    // needle's bytes from this position, once enough bytes are known to remain.
    const char16_t first = *needle.Begin();
    const char* end = data_.data() + data_.size();
    StringIterator it = Begin();
    for (; !it.IsEnd(); ++it) {
        if (*it != first)
            continue;
        const auto rest = static_cast<std::size_t>(end - it.Position());
        if (rest >= needle.Size() && std::memcmp(it.Position(), needle.data_.data(), needle.Size()) == 0)
            break;
    }
    return it;
}

StringIterator String::FindCI(const String& needle) const {
    if (needle.IsEmpty())
        return End();
    const StringIterator needleStart = needle.Begin();
    // Only the first character is compared through toUpper; the bytes after it are compared with
    // the needle's remaining bytes through UTF8::icompare, as CompareNoCase does.
    const int first = internal::Unicode::toUpper(*needleStart);
    const std::size_t firstBytes = static_cast<std::size_t>((needleStart + 1).ByteIdx());
    const std::string needleRest = needle.data_.substr(firstBytes);
    StringIterator it = Begin();
    for (; !it.IsEnd(); ++it) {
        if (internal::Unicode::toUpper(*it) != first)
            continue;
        const auto after = static_cast<std::size_t>((it + 1).ByteIdx());
        // A one-character needle matches on its first character alone.
        if (needleRest.empty() || UTF8::icompare(data_, after, needleRest.size(), needleRest) == 0)
            break;
    }
    return it;
}

bool String::StartsWith(const String& prefix, bool ignoreCase) const {
    // An empty prefix never matches, and neither does a prefix with more bytes than this text.
    if (IsEmpty() || prefix.IsEmpty() || Size() < prefix.Size())
        return false;
    if (!ignoreCase)
        return data_.compare(0, prefix.Size(), prefix.data_) == 0;
    StringIterator a = Begin();
    for (StringIterator b = prefix.Begin(); !b.IsEnd(); ++a, ++b) {
        if (a.IsEnd() || internal::Unicode::toLower(*a) != internal::Unicode::toLower(*b))
            return false;
    }
    return true;
}

bool String::EndsWith(const String& suffix, bool ignoreCase) const {
    if (IsEmpty() || suffix.IsEmpty() || Size() < suffix.Size())
        return false;
    if (!ignoreCase)
        return data_.compare(Size() - suffix.Size(), suffix.Size(), suffix.data_) == 0;
    // Walks both texts backward from their ends; each iterator is stepped back before its
    // character is read.
    StringIterator a = End();
    StringIterator b = suffix.End();
    const StringIterator aStart = Begin();
    const StringIterator bStart = suffix.Begin();
    while (b > bStart) {
        // If this text runs out before the suffix does, there is no match.
        if (a <= aStart)
            return false;
        --a;
        --b;
        if (internal::Unicode::toLower(*a) != internal::Unicode::toLower(*b))
            return false;
    }
    return true;
}

int String::Compare(const String& other) const { return UTF8::compare(data_, other.data_); }

int String::CompareNoCase(const String& other) const { return UTF8::icompare(data_, other.data_); }

void String::MakeUpper() { UTF8::toUpperInPlace(data_); }

void String::MakeLower() { UTF8::toLowerInPlace(data_); }

void String::Replace(const String& what, const String& with) {
    if (what.IsEmpty())
        return;
    // The search resumes after the inserted text, so that text is never scanned again: replacing
    // "a" by "aa" in "aa" gives "aaaa".
    for (std::size_t at = data_.find(what.data_); at != std::string::npos;
         at = data_.find(what.data_, at + with.Size())) {
        data_.replace(at, what.Size(), with.data_);
    }
}

void String::Replace(char16_t a, char16_t b) {
    // A lone surrogate is no character, so the text holds none.
    if (a >= 0xD800 && a <= 0xDFFF)
        return;
    // Each side is built from one encoded character and marked as valid; a b of 0 becomes empty
    // text, so every a is removed.
    Replace(String(utf8Of(a), false), b == 0 ? String() : String(utf8Of(b), false));
}

void String::TrimLeft() {
    const auto first = std::find_if_not(data_.begin(), data_.end(), isAsciiWhiteSpace);
    data_.erase(data_.begin(), first);
}

void String::TrimRight() {
    const auto last = std::find_if_not(data_.rbegin(), data_.rend(), isAsciiWhiteSpace);
    // last.base() is the byte after the final non-white-space byte, or begin when every byte is
    // white space, which empties the text.
    data_.erase(last.base(), data_.end());
}

void String::Trim() {
    TrimRight();
    TrimLeft();
}

// Escapes each quote inside the text before wrapping it: a"b with quote " and escapedQuote ""
// becomes "a""b".
String String::AddQuotes(const String& text, const char* quote, const char* escapedQuote) {
    String result = text;
    result.Replace(String(quote), String(escapedQuote));
    return String(quote) + result + String(quote);
}

String String::RemoveQuotes(const char*& cursor, char quote) {
    // Returns empty text and leaves the cursor in place when there is no cursor, when it does not
    // stand on the quote, or when the quote is the zero byte.
    if (!cursor || *cursor != quote || quote == '\0')
        return String();
    std::string text;
    const char* p = cursor + 1;
    for (; *p; ++p) {
        if (*p != quote) {
            text.push_back(*p);
        } else if (p[1] == quote) {
            text.push_back(quote);
            ++p;
        } else {
            // A single quote closes the text and the cursor ends just past it: at "a""b"x the
            // result is a"b and the cursor stands on x.
            ++p;
            break;
        }
    }
    // Without a closing quote, the loop stops at the zero and the cursor stands there.
    cursor = p;
    // The collected bytes came from raw input, so they are repaired.
    return String(text, true);
}

std::vector<String> String::Split(const String& separators, bool skipEmpty) const {
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    // Each byte of the text that occurs in separators is one cut of length one, so a separator
    // character of several bytes is matched byte by byte.
    for (std::size_t at = data_.find_first_of(separators.data_); at != std::string::npos;
         at = data_.find_first_of(separators.data_, at + 1)) {
        cuts.emplace_back(at, 1);
    }
    return piecesBetween(data_, cuts, skipEmpty);
}

std::vector<String> String::SplitStr(const String& text, const String& separators, bool skipEmpty) {
    return text.Split(separators, skipEmpty);
}

std::vector<String> String::SplitByString(const String& separator, bool skipEmpty) const {
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    // An empty separator makes no cuts, so the whole text comes back as one piece.
    if (!separator.IsEmpty()) {
        // Occurrences do not overlap because the search resumes after each separator: "aaa" split
        // by "aa" gives "" and "a".
        for (std::size_t at = data_.find(separator.data_); at != std::string::npos;
             at = data_.find(separator.data_, at + separator.Size())) {
            cuts.emplace_back(at, separator.Size());
        }
    }
    return piecesBetween(data_, cuts, skipEmpty);
}

std::vector<String> String::SplitStrByString(const String& text, const String& separator, bool skipEmpty) {
    return text.SplitByString(separator, skipEmpty);
}

String String::Join(const std::vector<String>& pieces) { return Join(pieces, String()); }

String String::Join(const std::vector<String>& pieces, const String& separator) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            joined += separator.data_;
        joined += pieces[i].data_;
    }
    // The pieces and the separator are already valid, so the join skips the repair.
    return String(std::move(joined), false);
}

String operator+(const String& a, const String& b) {
    String result(a);
    return result += b;
}

String operator+(const String& a, const char* b) {
    String result(a);
    return result += b;
}

String operator+(const char* a, const String& b) {
    String result(a);
    return result += b;
}

String operator+(const String& a, char b) {
    String result(a);
    return result += b;
}

String operator+(char a, const String& b) {
    String result(a);
    return result += b;
}

String operator+(const String& a, char16_t b) {
    String result(a);
    return result += b;
}

String operator+(char16_t a, const String& b) {
    // Built by appending, which encodes a as UTF-8.
    String result;
    result += a;
    return result += b;
}

}  // namespace qcore
