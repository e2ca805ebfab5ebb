#pragma once

#include <memory>

#include "qcore/stream_base.h"

namespace qcore {

// A stream over a growable buffer that it owns.
class QCORE_API StreamMemory : public StreamBase {
public:
    // Opens with an empty buffer of the given capacity; on growth the capacity is multiplied by growthFactor.
    explicit StreamMemory(std::int64_t capacity = 0, float growthFactor = 2.0f);
    ~StreamMemory() override;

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

    bool Reserve(std::int64_t size) const;

private:
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::int64_t size = 0;
        std::int64_t capacity = 0;
    };

    // Moves the content into a block of exactly `capacity` bytes.
    bool Reallocate(std::int64_t capacity) const;

    std::unique_ptr<Buffer> buffer_;
    std::int64_t position_ = 0;
    float growthFactor_;
};

}  // namespace qcore
