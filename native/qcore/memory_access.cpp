/*
 * Holds the read and seek logic shared by both memory streams, which pass their bytes, data length
 * and own position field for these functions to advance. Reads stop at the data's end; seeks may
 * land past it.
 */
#include "qcore/memory_access.h"

#include <algorithm>
#include <cstring>

namespace qcore {

StreamResult MemoryRead(const std::uint8_t* data, std::int64_t size, std::int64_t& position, void* destination,
                        std::int64_t count, std::int64_t* done) {
    if (!destination)
        return STREAM_INVALID;
    if (done)
        *done = 0;
    // A position at or past the end, e.g. 10 or 12 over 10 bytes, gives STREAM_END with *done left
    // at 0.
    if (!data || position >= size)
        return STREAM_END;
    if (count <= 0)
        return STREAM_OK;
    const std::int64_t n = std::min(count, size - position);
    std::memcpy(destination, data + position, static_cast<std::size_t>(n));
    position += n;
    if (done)
        *done = n;
    return STREAM_OK;
}

StreamResult MemorySeek(std::int64_t& position, std::int64_t size, std::int64_t offset, std::uint8_t origin,
                        std::int64_t* newPosition) {
    if (newPosition)
        *newPosition = 0;
    std::int64_t target = 0;
    switch (origin) {
    case SEEK_FROM_START:
        target = 0;
        break;
    case SEEK_FROM_CURRENT:
        target = position;
        break;
    case SEEK_FROM_END:
        target = size;
        break;
    default:
        return STREAM_INVALID;
    }
    // Only overflow or a negative target fails; e.g. offset 5 from the end of 10 bytes gives 15.
    if (__builtin_add_overflow(target, offset, &target) || target < 0)
        return STREAM_INVALID;
    position = target;
    if (newPosition)
        *newPosition = position;
    return STREAM_OK;
}

}  // namespace qcore
