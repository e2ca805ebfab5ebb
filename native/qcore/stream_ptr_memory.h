#pragma once

#include "qcore/stream_base.h"

namespace qcore {

// A stream over a block of memory that the caller owns and keeps alive; it never frees the block.
class QCORE_API StreamPtrMemory : public StreamBase {
public:
    StreamPtrMemory() = default;
    // A writable block of `capacity` bytes whose first `length` bytes are data.
    StreamPtrMemory(std::uint8_t* block, std::int64_t length, std::int64_t capacity);
    // A read-only block of `length` bytes of data.
    StreamPtrMemory(const std::uint8_t* block, std::int64_t length);
    ~StreamPtrMemory() override;

    void Close() override;
    bool IsOpen() override;
    bool IsEOF() override;
    StreamResult Read(void* destination, std::int64_t count, std::int64_t* done) override;
    StreamResult Write(const void* source, std::int64_t count, std::int64_t* done) override;
    StreamResult Flush() override;
    StreamResult Seek(std::int64_t offset, std::uint8_t origin, std::int64_t* newPosition) override;
    int GetCaps() const override;
    bool Ptr(bool terminated, const std::uint8_t*& data, std::int64_t& size) const override;
    bool Ptr(std::uint8_t*& data, std::int64_t& size) const override;

private:
    std::uint8_t* block_ = nullptr;
    std::int64_t length_ = 0;
    std::int64_t capacity_ = 0;
    bool writable_ = false;
    std::int64_t position_ = 0;
};

}  // namespace qcore
