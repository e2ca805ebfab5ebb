#pragma once

#include <string>

#include "qcore/text_encoding.h"

namespace qcore::internal {

// Converts bytes from one encoding to another. Invalid input and characters the target cannot
// encode become the replacement character; conversion never stops on bad input.
class QCORE_API TextConverter {
public:
    using Transform = int (*)(int);

    TextConverter(const TextEncoding& source, const TextEncoding& target, int replacement = '?');

    // Appends the converted text to `destination`; returns the number of invalid source sequences.
    int convert(const std::string& source, std::string& destination, Transform transform = nullptr) const;
    int convert(const void* source, int length, std::string& destination, Transform transform = nullptr) const;

private:
    void append(int codePoint, std::string& destination, Transform transform) const;

    const TextEncoding& source_;
    const TextEncoding& target_;
    int replacement_;
};

}  // namespace qcore::internal
