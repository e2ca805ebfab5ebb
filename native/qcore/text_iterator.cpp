/*
 * Walks a byte range, decoding at the position with decodeAvailable and stepping with stepLength,
 * which keeps the position inside end_. End iterators carry only a position; equality compares
 * positions alone, so an end iterator must come from the same string as the one that walks.
 */
#include "qcore/text_iterator.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace qcore::internal {

TextIterator::TextIterator(const std::string& bytes, const TextEncoding& encoding)
    : TextIterator(bytes.begin(), bytes.end(), encoding) {}

TextIterator::TextIterator(std::string::const_iterator begin, std::string::const_iterator end,
                           const TextEncoding& encoding)
    : encoding_(&encoding), position_(begin), end_(end) {}

TextIterator::TextIterator(const std::string& bytes) : TextIterator(bytes.end()) {}

// Without an encoding, dereference gives -1 and increment does nothing.
TextIterator::TextIterator(std::string::const_iterator end) : position_(end), end_(end) {}

// Sequences are a few bytes long, so capping what is visible at INT_MAX changes nothing.
int TextIterator::available() const { return static_cast<int>(std::min<std::ptrdiff_t>(end_ - position_, INT_MAX)); }

int TextIterator::operator*() const {
    if (!encoding_ || position_ == end_)
        return -1;
    return encoding_->decodeAvailable(bytes(), available());
}

TextIterator& TextIterator::operator++() {
    if (encoding_ && position_ != end_)
        position_ += encoding_->stepLength(bytes(), available());
    return *this;
}

TextIterator TextIterator::operator++(int) {
    TextIterator before(*this);
    ++*this;
    return before;
}

void TextIterator::swap(TextIterator& other) noexcept {
    std::swap(encoding_, other.encoding_);
    std::swap(position_, other.position_);
    std::swap(end_, other.end_);
}

}  // namespace qcore::internal
