#pragma once

#include <string>

#include "qcore/text_encoding.h"

namespace qcore::internal {

// Walks the code points of encoded bytes. An iterator without encoding marks an end position.
class QCORE_API TextIterator {
public:
    TextIterator() = default;
    TextIterator(const std::string& bytes, const TextEncoding& encoding);
    TextIterator(std::string::const_iterator begin, std::string::const_iterator end, const TextEncoding& encoding);
    explicit TextIterator(const std::string& bytes);
    explicit TextIterator(std::string::const_iterator end);

    // The code point here; -1 when the sequence is invalid or runs past the end.
    int operator*() const;
    TextIterator& operator++();
    TextIterator operator++(int);
    bool operator==(const TextIterator& other) const { return position_ == other.position_; }
    bool operator!=(const TextIterator& other) const { return position_ != other.position_; }

    void swap(TextIterator& other) noexcept;

private:
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(&*position_); }
    int available() const;

    const TextEncoding* encoding_ = nullptr;
    std::string::const_iterator position_;
    std::string::const_iterator end_;
};

}  // namespace qcore::internal
