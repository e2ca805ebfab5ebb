/*
 * Implements a stream over a block it allocates and owns, held in a heap Buffer with bytes, data
 * length and capacity. Reads and seeks go through the shared memory helpers; writes grow the block
 * by growthFactor when needed and zero-fill any gap left by seeking past the end. After Close
 * frees the Buffer, reads and writes report STREAM_END.
 */
#include "qcore/stream_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "qcore/memory_access.h"

namespace qcore {

StreamMemory::StreamMemory(std::int64_t capacity, float growthFactor)
    : buffer_(std::make_unique<Buffer>()), growthFactor_(growthFactor) {
    // A negative capacity becomes 0, so the stream always opens with a Buffer.
    Reallocate(std::max<std::int64_t>(capacity, 0));
}

StreamMemory::~StreamMemory() = default;

// Being const lets the const Ptr and Reserve grow the block; only the Buffer behind the pointer
// changes.
bool StreamMemory::Reallocate(std::int64_t capacity) const {
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity)]);
    if (!bytes)
        return false;
    // Every caller asks for at least size bytes, so the whole content fits in the new block.
    if (buffer_->size > 0)
        std::memcpy(bytes.get(), buffer_->bytes.get(), static_cast<std::size_t>(buffer_->size));
    buffer_->bytes = std::move(bytes);
    buffer_->capacity = capacity;
    return true;
}

void StreamMemory::Close() {
    buffer_.reset();
    position_ = 0;
}

bool StreamMemory::IsOpen() { return buffer_ != nullptr; }

bool StreamMemory::IsEOF() { return !buffer_ || position_ >= buffer_->size; }

StreamResult StreamMemory::Read(void* destination, std::int64_t count, std::int64_t* done) {
    return MemoryRead(buffer_ ? buffer_->bytes.get() : nullptr, buffer_ ? buffer_->size : 0, position_, destination,
                      count, done);
}

StreamResult StreamMemory::Write(const void* source, std::int64_t count, std::int64_t* done) {
    if (!source)
        return STREAM_INVALID;
    if (done)
        *done = 0;
    if (!buffer_)
        return STREAM_END;
    if (count <= 0)
        return STREAM_OK;
    // Checked before adding so position_ + count cannot overflow.
    if (position_ > std::numeric_limits<std::int64_t>::max() - count)
        return STREAM_NO_ROOM;
    const std::int64_t end = position_ + count;
    if (end > buffer_->capacity) {
        // E.g. capacity 100 and factor 2: a write ending at 150 grows to 200, one ending at 300
        // gets exactly 300; a result too big for int64 falls back to end.
        const double grown = std::ceil(static_cast<double>(buffer_->capacity) * growthFactor_);
        const std::int64_t capacity = grown >= static_cast<double>(std::numeric_limits<std::int64_t>::max())
                                          ? end
                                          : std::max(end, static_cast<std::int64_t>(grown));
        if (!Reallocate(capacity))
            return STREAM_NO_ROOM;
    }
    std::uint8_t* bytes = buffer_->bytes.get();
    // E.g. size 10 and position 14 zero bytes 10 to 13 before the write.
    if (position_ > buffer_->size)
        std::memset(bytes + buffer_->size, 0, static_cast<std::size_t>(position_ - buffer_->size));
    std::memcpy(bytes + position_, source, static_cast<std::size_t>(count));
    // Size grows only when the write ends past it; overwriting inside leaves it unchanged.
    buffer_->size = std::max(buffer_->size, end);
    position_ = end;
    if (done)
        *done = count;
    return STREAM_OK;
}

StreamResult StreamMemory::Flush() { return STREAM_OK; }

StreamResult StreamMemory::Seek(std::int64_t offset, std::uint8_t origin, std::int64_t* newPosition) {
    return MemorySeek(position_, buffer_ ? buffer_->size : 0, offset, origin, newPosition);
}

int StreamMemory::GetCaps() const { return 0; }

bool StreamMemory::Reserve(std::int64_t size) const {
    if (!buffer_)
        return false;
    // Never shrinks: a request at or below the capacity succeeds as it is.
    if (size <= 0 || size <= buffer_->capacity)
        return true;
    return Reallocate(size);
}

bool StreamMemory::Ptr(bool terminated, const std::uint8_t*& data, std::int64_t& size) const {
    data = nullptr;
    size = 0;
    if (!buffer_)
        return false;
    const std::int64_t length = buffer_->size;
    // The terminator sits just past size and is not counted; it is added only when the content
    // does not already end in a zero byte, and may need one more byte of capacity.
    if (terminated && !(length > 0 && buffer_->bytes[length - 1] == 0)) {
        if (buffer_->capacity <= length && !Reallocate(length + 1))
            return false;
        buffer_->bytes[length] = 0;
    }
    data = buffer_->bytes.get();
    size = length;
    return true;
}

bool StreamMemory::Ptr(std::uint8_t*& data, std::int64_t& size) const {
    data = buffer_ ? buffer_->bytes.get() : nullptr;
    size = buffer_ ? buffer_->size : 0;
    return buffer_ != nullptr;
}

}  // namespace qcore
