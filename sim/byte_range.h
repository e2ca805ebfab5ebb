#pragma once

#include <cstdint>
#include <string_view>

namespace quenmar::sim {

// A Range request header resolved against the length of a file. Only single
// "bytes" ranges are served as 206; several ranges are answered with the whole file.
struct ByteRange {
    enum class Kind { Whole, Partial, Unsatisfiable, Malformed };

    Kind kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive, clamped to the end of the file

    static ByteRange resolve(std::string_view header, std::uint64_t length);
};

}  // namespace quenmar::sim
