#pragma once

#include <cstddef>
#include <string>

#include "qcore/export.h"

namespace qcore::internal {

// UTF-8 helpers on byte strings: validity, repair, character steps, comparison and case mapping.
class QCORE_API UTF8 {
public:
    using size_type = std::string::size_type;
    using const_iterator = std::string::const_iterator;

    // Whether the bytes are well-formed UTF-8 as the Unicode standard defines it.
    static bool IsValidUTF8(const char* data, std::size_t length);
    // Keeps valid UTF-8; reads every byte that does not start a valid sequence as Windows-1250.
    static void MakeValidUTF8(std::string& s);

    // Start of the next character, never past `end`.
    static const char* NextChar(const char* position, const char* end);
    // Start of the previous character, never before `begin`.
    static const char* PrevChar(const char* position, const char* begin);
    // The code point at `position`; 0 at the end and where no complete valid sequence starts.
    static int ThisChar(const char* position, const char* end);
    static int CountChar(const char* begin, const char* end);

    // -1, 0 or 1 by code point order; a range that runs out first orders first.
    static int compare(const std::string& s1, const std::string& s2);
    static int compare(const std::string& s1, size_type pos, size_type count, const_iterator begin, const_iterator end);

    // Like compare, ignoring case.
    static int icompare(const std::string& s1, const std::string& s2);
    static int icompare(const std::string& s1, size_type count, const std::string& s2);
    static int icompare(const std::string& s1, size_type count1, const std::string& s2, size_type count2);
    static int icompare(const std::string& s1, size_type pos, size_type count, const std::string& s2);
    static int icompare(const std::string& s1, size_type pos1, size_type count1, const std::string& s2, size_type pos2);
    static int icompare(const std::string& s1, size_type pos1, size_type count1, const std::string& s2, size_type pos2,
                        size_type count2);
    static int icompare(const std::string& s1, size_type pos, size_type count, const_iterator begin,
                        const_iterator end);
    static int icompare(const std::string& s1, size_type pos, size_type count, const char* s2);
    static int icompare(const std::string& s1, size_type pos, const char* s2);
    static int icompare(const std::string& s1, const char* s2);

    // Case mapping; invalid sequences become "?".
    static std::string toUpper(const std::string& s);
    static std::string toLower(const std::string& s);
    static std::string& toUpperInPlace(std::string& s);
    static std::string& toLowerInPlace(std::string& s);

    static void removeBOM(std::string& s);
};

}  // namespace qcore::internal
