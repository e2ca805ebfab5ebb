#pragma once

#include <cstdint>

#include "qcore/export.h"

namespace qcore {

// Character classes and case mappings of U+0000 to U+024F (Basic Latin to Latin Extended-B).
// Code points from kSize up have no properties and no case mapping.
class QCORE_API CharMap {
public:
    static constexpr int kSize = 592;

    // Bits of CharProperties.
    static constexpr std::uint32_t kControl = 1u << 0;
    static constexpr std::uint32_t kBlank = 1u << 1;
    static constexpr std::uint32_t kWhiteSpace = 1u << 2;
    static constexpr std::uint32_t kDigit = 1u << 3;
    static constexpr std::uint32_t kLetter = 1u << 4;
    static constexpr std::uint32_t kLower = 1u << 5;
    static constexpr std::uint32_t kUpper = 1u << 6;
    static constexpr std::uint32_t kPunctuation = 1u << 7;
    static constexpr std::uint32_t kSymbol = 1u << 8;
    static constexpr std::uint32_t kHexDigit = 1u << 9;

    static const std::uint32_t CharProperties[kSize];
    static const std::uint32_t LowerCase[kSize];
    static const std::uint32_t UpperCase[kSize];
    // The ASCII character a character is written with when diacritics are dropped; "?" when none.
    static const std::uint8_t AsciiApproximation[kSize];
};

}  // namespace qcore
