#pragma once

#include <cstddef>
#include <cstdint>

#include "qcore/export.h"

namespace qcore {

class String;

// Walks the characters of UTF-8 text that it does not own. Length and index are counted on first
// demand and kept.
class QCORE_API StringIterator {
public:
    StringIterator() = default;
    explicit StringIterator(const char* text);
    StringIterator(const char* text, std::size_t bytes, bool toEnd);

    void Init(const char* text, std::size_t bytes, bool toEnd);
    void CopyFrom(const StringIterator& other) { *this = other; }
    void swap(StringIterator& other) noexcept;

    // The character here (a code point above U+FFFF keeps its low 16 bits); 0 at the end and where
    // no complete valid sequence starts.
    char16_t operator*() const { return current_; }
    StringIterator& operator++();
    StringIterator operator++(int);
    StringIterator& operator--();
    StringIterator operator--(int);
    StringIterator& operator+=(int n) { return Move(n); }
    StringIterator& operator-=(int n) { return Move(-n); }
    StringIterator operator+(int n) const;
    StringIterator operator-(int n) const;
    int operator-(const StringIterator& other) const;

    // n characters forward (or back when negative), stopping at the end or start.
    StringIterator& Move(int n);
    // Forward by whole characters while the bytes passed stay within n.
    StringIterator& IncByBytes(int n);
    // Back by whole characters until more than n bytes are passed or the start is reached.
    StringIterator& DecByBytes(int n);

    int Length() const;
    int LengthRequired() const { return Length(); }
    int Idx() const;
    int IdxRequired() const { return Idx(); }
    int ByteIdx() const { return static_cast<int>(position_ - start_); }
    StringIterator& ToEnd();
    bool IsEnd() const { return position_ >= end_; }

    const char* Position() const { return position_; }
    const char* Start() const { return start_; }
    const char* End() const { return end_; }

    bool operator==(const StringIterator& other) const { return position_ == other.position_; }
    bool operator!=(const StringIterator& other) const { return position_ != other.position_; }
    bool operator<(const StringIterator& other) const { return position_ < other.position_; }
    bool operator<=(const StringIterator& other) const { return position_ <= other.position_; }
    bool operator>(const StringIterator& other) const { return position_ > other.position_; }
    bool operator>=(const StringIterator& other) const { return position_ >= other.position_; }

    // The text from here to the end.
    String GetRange() const;
    // The text from here to `other`, when both walk the same text and this one comes first; else empty.
    String GetRange(const StringIterator& other) const;

private:
    void ReadCurrent();

    const char* position_ = nullptr;
    const char* start_ = nullptr;
    const char* end_ = nullptr;
    mutable std::int32_t length_ = -1;
    mutable std::int32_t index_ = -1;
    char16_t current_ = 0;
};

// Whether a search result stands before the end.
QCORE_API bool Found(const StringIterator& it);
// Whether a search result stands before the end and at the start.
QCORE_API bool FoundAtStart(const StringIterator& it);

}  // namespace qcore
