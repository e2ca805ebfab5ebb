#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qcore/export.h"
#include "qcore/string_iterator.h"

namespace qcore {

// Text as UTF-8 bytes that are always valid: raw bytes are repaired on the way in, a byte sequence
// that is not valid UTF-8 being read as Windows-1250. Positions and counts are in characters.
class QCORE_API String {
public:
    String() = default;
    String(char c);
    String(const char* text);
    String(const char* data, std::size_t bytes);
    // Takes the bytes over; repairs them only when `validate` is set.
    String(std::string bytes, bool validate);
    String(const StringIterator& from, const StringIterator& to);
    String(const std::u16string& utf16);
    String(const String&) = default;
    String(String&&) noexcept = default;

    String& operator=(char c);
    String& operator=(const char* text);
    String& operator=(const std::string& bytes);
    String& operator=(const String&) = default;
    String& operator=(String&&) noexcept = default;

    void swap(std::string& bytes);
    void swap(String& other) noexcept { data_.swap(other.data_); }

    String& operator+=(const String& text);
    String& operator+=(const char* text);
    String& operator+=(char c);
    String& operator+=(char16_t c);

    bool operator==(const String& other) const { return data_ == other.data_; }
    bool operator!=(const String& other) const { return data_ != other.data_; }
    bool operator<(const String& other) const { return data_ < other.data_; }

    const std::string& Str() const { return data_; }
    const char* c_str() const { return data_.c_str(); }
    std::size_t Size() const { return data_.size(); }
    bool IsEmpty() const { return data_.empty(); }
    int Length() const;
    StringIterator Begin() const { return StringIterator(data_.data(), data_.size(), false); }
    StringIterator End() const { return StringIterator(data_.data(), data_.size(), true); }

    bool IsValidUTF8() const;
    void MakeValidUTF8();
    std::u16string ToW() const;
    String FromW(const std::u16string& utf16);
    String FromW(const char16_t* data, std::size_t count);
    // Windows-1250 bytes; "?" for every character the code page lacks.
    std::string ToA() const;
    String FromA(const char* data, std::size_t count);
    String FromA(const String& bytes);
    String ToConsole() const { return *this; }
    String FromConsole(const String& text);
    // Copies as many whole characters as fit into `destination`; with `ellipsis` a cut text ends in
    // "...". A zero follows unless `terminatorOptional` is set and no room is left. Returns the number
    // of bytes written before the zero.
    std::size_t ToBuffer(char* destination, std::size_t size, bool ellipsis, bool terminatorOptional) const;

    String Left(int n) const;
    String Left(const StringIterator& to) const;
    String Mid(int first, int count) const;
    String Mid(const StringIterator& from, const StringIterator& to) const;
    String Mid(const StringIterator& from, int count) const;

    StringIterator Find(char16_t c) const;
    StringIterator Find(const String& needle) const;
    StringIterator FindCI(const String& needle) const;
    bool StartsWith(const String& prefix, bool ignoreCase) const;
    bool EndsWith(const String& suffix, bool ignoreCase) const;

    int Compare(const String& other) const;
    int CompareNoCase(const String& other) const;
    void MakeUpper();
    void MakeLower();

    void Replace(const String& what, const String& with);
    // Replaces every a by b; a b of 0 removes a.
    void Replace(char16_t a, char16_t b);
    void Remove(char16_t a) { Replace(a, 0); }
    void TrimLeft();
    void TrimRight();
    void Trim();

    static String AddQuotes(const String& text, const char* quote, const char* escapedQuote);
    // Reads a quoted text at `cursor` (a doubled quote stands for one) and moves the cursor past it.
    static String RemoveQuotes(const char*& cursor, char quote);

    // Cut at every byte that occurs in `separators`.
    std::vector<String> Split(const String& separators, bool skipEmpty) const;
    static std::vector<String> SplitStr(const String& text, const String& separators, bool skipEmpty);
    // Cut at every occurrence of `separator`.
    std::vector<String> SplitByString(const String& separator, bool skipEmpty) const;
    static std::vector<String> SplitStrByString(const String& text, const String& separator, bool skipEmpty);
    static String Join(const std::vector<String>& pieces);
    static String Join(const std::vector<String>& pieces, const String& separator);

private:
    std::string data_;
};

QCORE_API String operator+(const String& a, const String& b);
QCORE_API String operator+(const String& a, const char* b);
QCORE_API String operator+(const char* a, const String& b);
QCORE_API String operator+(const String& a, char b);
QCORE_API String operator+(char a, const String& b);
QCORE_API String operator+(const String& a, char16_t b);
QCORE_API String operator+(char16_t a, const String& b);

}  // namespace qcore
