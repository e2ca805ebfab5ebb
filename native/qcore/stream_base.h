#pragma once

#include <cstdint>

#include "qcore/export.h"
#include "qcore/path.h"
#include "qcore/stream_content.h"
#include "qcore/stream_result.h"

namespace qcore {

// A byte stream: files through standard streams, or memory. Outcomes are result codes.
class QCORE_API StreamBase {
public:
    StreamBase() = default;
    StreamBase(const StreamBase&) = delete;
    StreamBase& operator=(const StreamBase&) = delete;

    virtual ~StreamBase();
    virtual void Close() = 0;
    virtual qfilesys::Path GetFilePath();
    virtual bool IsOpen() = 0;
    virtual bool IsEOF() = 0;
    virtual StreamResult Read(void* destination, std::int64_t count, std::int64_t* done) = 0;
    virtual StreamResult Write(const void* source, std::int64_t count, std::int64_t* done) = 0;
    virtual StreamResult Flush() = 0;
    virtual StreamResult Seek(std::int64_t offset, std::uint8_t origin, std::int64_t* newPosition) = 0;
    virtual int GetCaps() const = 0;
    // Whether the whole content lies in memory; with `terminated` a zero byte follows it.
    virtual bool Ptr(bool terminated, const std::uint8_t*& data, std::int64_t& size) const = 0;
    virtual bool Ptr(std::uint8_t*& data, std::int64_t& size) const;

    std::int64_t CurrentPos();
    std::int64_t StreamSize();
    StreamResult MoveToStart();
    StreamResult MoveToEnd();
    void ContentFromStream(StreamContent& content, bool fromStart, std::int64_t maximumSize, bool terminated);
    bool CopyToStream(StreamBase* target, bool fromStart, std::int64_t count, std::int64_t* copied);

    static constexpr std::int64_t kChunkSize = 16384;
};

}  // namespace qcore
