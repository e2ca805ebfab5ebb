#pragma once

#include <cstdint>

namespace qcore {

// Format flags shared by StringReader and StringWriter; 0 means not yet determined.
struct StringFormat {
    static constexpr std::uint32_t kNarrow = 0x1;
    static constexpr std::uint32_t kUtf16 = 0x2;
    static constexpr std::uint32_t kMark = 0x100;  // a byte-order mark is present, or to be written
    static constexpr std::uint32_t kBigEndian = 0x200;
    static constexpr std::uint32_t kUtf8 = 0x4000000;
    static constexpr std::uint32_t kCarriageReturn = 0x1000000;
    static constexpr std::uint32_t kLineFeed = 0x2000000;
    static constexpr std::uint32_t kLineEnds = kCarriageReturn | kLineFeed;

    // Where the text starts: after its byte-order mark, if any.
    static constexpr int DataStart(std::uint32_t flags) {
        if (!(flags & kMark))
            return 0;
        if (flags & kUtf16)
            return 2;
        return flags & kUtf8 ? 3 : 0;
    }
};

}  // namespace qcore
