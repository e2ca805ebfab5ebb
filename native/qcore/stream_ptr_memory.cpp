/*
 * Implements a stream over a caller's block without owning it: pointer, data length and capacity
 * are kept and Close only forgets them. Reads and seeks use the shared memory helpers; writes stay
 * within the fixed capacity and are refused for a block given as read-only.
 */
#include "qcore/stream_ptr_memory.h"

#include <algorithm>
#include <cstring>

#include "qcore/memory_access.h"

namespace qcore {

// Length is clamped to 0 or more and capacity raised to at least the length; e.g. length 10 with
// capacity 4 gives capacity 10.
StreamPtrMemory::StreamPtrMemory(std::uint8_t* block, std::int64_t length, std::int64_t capacity)
    : block_(block),
      length_(std::max<std::int64_t>(length, 0)),
      capacity_(std::max(capacity, length_)),
      writable_(true) {}

// Never written through: the writable flag stays off and the terminator needs spare capacity, which a
// read-only block has none of.
StreamPtrMemory::StreamPtrMemory(const std::uint8_t* block, std::int64_t length)
    : block_(const_cast<std::uint8_t*>(block)), length_(std::max<std::int64_t>(length, 0)), capacity_(length_) {}

StreamPtrMemory::~StreamPtrMemory() = default;

void StreamPtrMemory::Close() {
    block_ = nullptr;
    length_ = 0;
    capacity_ = 0;
    writable_ = false;
    position_ = 0;
}

bool StreamPtrMemory::IsOpen() { return block_ != nullptr; }

bool StreamPtrMemory::IsEOF() { return !block_ || position_ >= length_; }

StreamResult StreamPtrMemory::Read(void* destination, std::int64_t count, std::int64_t* done) {
    return MemoryRead(block_, length_, position_, destination, count, done);
}

StreamResult StreamPtrMemory::Write(const void* source, std::int64_t count, std::int64_t* done) {
    if (!source)
        return STREAM_INVALID;
    if (!writable_)
        return STREAM_FAILED;
    if (done)
        *done = 0;
    if (!block_)
        return STREAM_END;
    if (count <= 0)
        return STREAM_OK;
    // Tested without adding, so nothing overflows; e.g. capacity 16 at position 12 takes at most 4
    // bytes, and a position past capacity takes none.
    if (position_ > capacity_ || count > capacity_ - position_)
        return STREAM_NO_ROOM;
    // A gap left by seeking past the data but within capacity is zero-filled first.
    if (position_ > length_)
        std::memset(block_ + length_, 0, static_cast<std::size_t>(position_ - length_));
    std::memcpy(block_ + position_, source, static_cast<std::size_t>(count));
    position_ += count;
    length_ = std::max(length_, position_);
    if (done)
        *done = count;
    return STREAM_OK;
}

StreamResult StreamPtrMemory::Flush() { return STREAM_OK; }

StreamResult StreamPtrMemory::Seek(std::int64_t offset, std::uint8_t origin, std::int64_t* newPosition) {
    return MemorySeek(position_, length_, offset, origin, newPosition);
}

int StreamPtrMemory::GetCaps() const { return 0; }

bool StreamPtrMemory::Ptr(bool terminated, const std::uint8_t*& data, std::int64_t& size) const {
    data = nullptr;
    size = 0;
    // The terminator goes in the spare byte at length_, outside the reported size; with capacity
    // equal to length no terminated view exists and false is returned.
    if (block_ && terminated && !(length_ > 0 && block_[length_ - 1] == 0)) {
        if (capacity_ <= length_)
            return false;
        block_[length_] = 0;
    }
    data = block_;
    size = length_;
    return block_ != nullptr;
}

bool StreamPtrMemory::Ptr(std::uint8_t*& data, std::int64_t& size) const {
    data = block_;
    size = length_;
    return block_ != nullptr;
}

}  // namespace qcore
