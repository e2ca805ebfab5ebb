#pragma once

#include <cstdint>

namespace qcore {

// Outcome of a stream operation; streams never raise.
enum StreamResult : std::uint8_t {
    STREAM_OK = 0,
    STREAM_END = 1,      // end of data, or a memory stream without buffer
    STREAM_NO_ROOM = 2,  // a memory stream could not grow, or a caller block is full
    STREAM_INVALID = 3,  // bad argument, or a standard stream absent or bad
    STREAM_FAILED = 4,   // the operation failed, or the caller block is read-only
};

// Seek origins.
enum SeekOrigin : std::uint8_t {
    SEEK_FROM_START = 0,
    SEEK_FROM_CURRENT = 1,
    SEEK_FROM_END = 2,
};

}  // namespace qcore
