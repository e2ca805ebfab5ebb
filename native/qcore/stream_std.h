#pragma once

#include <istream>
#include <ostream>

#include "qcore/stream_base.h"

namespace qcore {

// A stream over standard input and output streams that it does not own. Unless positions are
// independent, the two streams follow each other's position.
class QCORE_API StreamStd : public StreamBase {
public:
    StreamStd() = default;
    StreamStd(std::istream* input, std::ostream* output, bool independentPositions);

    bool OpenStd(std::istream* input, std::ostream* output, bool independentPositions);

    void Close() override;
    bool IsOpen() override;
    bool IsEOF() override;
    StreamResult Read(void* destination, std::int64_t count, std::int64_t* done) override;
    StreamResult Write(const void* source, std::int64_t count, std::int64_t* done) override;
    StreamResult Flush() override;
    StreamResult Seek(std::int64_t offset, std::uint8_t origin, std::int64_t* newPosition) override;
    int GetCaps() const override;
    using StreamBase::Ptr;
    bool Ptr(bool terminated, const std::uint8_t*& data, std::int64_t& size) const override;

private:
    std::istream* input_ = nullptr;
    std::ostream* output_ = nullptr;
    bool independent_ = false;
};

}  // namespace qcore
