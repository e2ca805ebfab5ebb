#pragma once

#include <cstdint>

#include "qcore/stream_result.h"

namespace qcore {

// Read and seek shared by the memory streams, over `size` bytes of data (null when closed).

StreamResult MemoryRead(const std::uint8_t* data, std::int64_t size, std::int64_t& position, void* destination,
                        std::int64_t count, std::int64_t* done);

// Moves `position` within, or past the end of, the data.
StreamResult MemorySeek(std::int64_t& position, std::int64_t size, std::int64_t offset, std::uint8_t origin,
                        std::int64_t* newPosition);

}  // namespace qcore
