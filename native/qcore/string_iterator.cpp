/*
 * Implements StringIterator, a position inside a byte range start_..end_ that it does not own.
 * Each move decodes the character at the new position into current_, so operator* does no work.
 * The character index is kept in step only while it is known. An iterator made at the end, or sent
 * there by ToEnd before the length is counted, holds -1, and Idx then counts from the start on
 * demand. Comparisons look only at byte positions.
 */
#include "qcore/string_iterator.h"

#include <cstring>
#include <utility>

#include "qcore/string.h"
#include "qcore/utf8.h"

namespace qcore {

using internal::UTF8;

StringIterator::StringIterator(const char* text) { Init(text, text ? std::strlen(text) : 0, false); }

StringIterator::StringIterator(const char* text, std::size_t bytes, bool toEnd) { Init(text, bytes, toEnd); }

void StringIterator::Init(const char* text, std::size_t bytes, bool toEnd) {
    if (!text)
        bytes = 0;
    start_ = text;
    end_ = text + bytes;
    position_ = toEnd ? end_ : start_;
    length_ = -1;
    // At the end the index is unknown until it is asked for.
    index_ = toEnd ? -1 : 0;
    ReadCurrent();
}

void StringIterator::swap(StringIterator& other) noexcept { std::swap(*this, other); }

void StringIterator::ReadCurrent() { current_ = static_cast<char16_t>(UTF8::ThisChar(position_, end_)); }

StringIterator& StringIterator::operator++() {
    if (position_ < end_) {
        position_ = UTF8::NextChar(position_, end_);
        // An unknown index stays unknown rather than becoming wrong.
        if (index_ >= 0)
            ++index_;
        ReadCurrent();
    }
    return *this;
}

StringIterator StringIterator::operator++(int) {
    StringIterator before(*this);
    ++*this;
    return before;
}

StringIterator& StringIterator::operator--() {
    if (position_ > start_) {
        position_ = UTF8::PrevChar(position_, start_);
        if (index_ >= 0)
            --index_;
        // Reaching the start fixes the index at 0 even when it was unknown.
        if (position_ == start_)
            index_ = 0;
        ReadCurrent();
    }
    return *this;
}

StringIterator StringIterator::operator--(int) {
    StringIterator before(*this);
    --*this;
    return before;
}

StringIterator StringIterator::operator+(int n) const {
    StringIterator moved(*this);
    return moved.Move(n);
}

StringIterator StringIterator::operator-(int n) const {
    StringIterator moved(*this);
    return moved.Move(-n);
}

int StringIterator::operator-(const StringIterator& other) const { return Idx() - other.Idx(); }

StringIterator& StringIterator::Move(int n) {
    // Steps that would go beyond the start or the end are dropped.
    for (; n > 0 && position_ < end_; --n)
        ++*this;
    for (; n < 0 && position_ > start_; ++n)
        --*this;
    return *this;
}

StringIterator& StringIterator::IncByBytes(int n) {
    const char* origin = position_;
    // Example: on "aé" (bytes 61 C3 A9), IncByBytes(2) from the start passes "a" (1 byte) but
    // stops before "é", which would make 3 bytes.
    while (position_ < end_ && UTF8::NextChar(position_, end_) - origin <= n)
        ++*this;
    return *this;
}

StringIterator& StringIterator::DecByBytes(int n) {
    const char* origin = position_;
    while (position_ > start_) {
        // At least one step is taken. The loop ends on the first step that leaves more than n
        // bytes behind, so unless the start is reached the result lies more than n bytes back.
        --*this;
        if (origin - position_ > n)
            break;
    }
    return *this;
}

int StringIterator::Length() const {
    if (length_ < 0)
        length_ = UTF8::CountChar(start_, end_);
    return length_;
}

int StringIterator::Idx() const {
    if (index_ < 0)
        index_ = UTF8::CountChar(start_, position_);
    return index_;
}

StringIterator& StringIterator::ToEnd() {
    position_ = end_;
    current_ = 0;
    // length_ may still be -1 here, which leaves the index to be counted later.
    index_ = length_;
    return *this;
}

String StringIterator::GetRange() const { return String(position_, static_cast<std::size_t>(end_ - position_)); }

String StringIterator::GetRange(const StringIterator& other) const {
    // Returns empty text when the iterators walk different ranges or when this one lies after
    // other.
    if (start_ != other.start_ || end_ != other.end_ || position_ > other.position_)
        return String();
    return String(position_, static_cast<std::size_t>(other.position_ - position_));
}

bool Found(const StringIterator& it) { return !it.IsEnd(); }

bool FoundAtStart(const StringIterator& it) { return !it.IsEnd() && it.Position() == it.Start(); }

}  // namespace qcore
