#pragma once

#include <cstdint>
#include <string>

namespace qcore {

// A stream's content as one block: either the stream's own memory or a copy read into `buffer`.
struct StreamContent {
    std::string buffer;
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
};

}  // namespace qcore
