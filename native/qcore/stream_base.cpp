/*
 * Builds the shared stream behaviour on the virtual primitives: position and size come from
 * zero-offset seeks, and bulk reads and copies use the stream's own memory when Ptr exposes it,
 * else loop over Read in kChunkSize chunks. StreamSize and the read path of ContentFromStream put
 * the position back; CopyToStream leaves it after the copied bytes.
 */
#include "qcore/stream_base.h"

#include <algorithm>
#include <vector>

namespace qcore {

StreamBase::~StreamBase() = default;

qfilesys::Path StreamBase::GetFilePath() { return {}; }

bool StreamBase::Ptr(std::uint8_t*& data, std::int64_t& size) const {
    data = nullptr;
    size = 0;
    return false;
}

std::int64_t StreamBase::CurrentPos() {
    // -1 is what is reported if Seek leaves the value untouched.
    std::int64_t position = -1;
    Seek(0, SEEK_FROM_CURRENT, &position);
    return position;
}

std::int64_t StreamBase::StreamSize() {
    const std::int64_t position = CurrentPos();
    std::int64_t end = -1;
    // Seeking to the end moves the stream, so the saved position is restored; e.g. at 4 in 10
    // bytes this returns 10 and leaves position 4.
    Seek(0, SEEK_FROM_END, &end);
    Seek(position, SEEK_FROM_START, nullptr);
    return end;
}

StreamResult StreamBase::MoveToStart() { return Seek(0, SEEK_FROM_START, nullptr); }

StreamResult StreamBase::MoveToEnd() { return Seek(0, SEEK_FROM_END, nullptr); }

void StreamBase::ContentFromStream(StreamContent& content, bool fromStart, std::int64_t maximumSize, bool terminated) {
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    // In-memory content is handed out with no copy: content.data points into the stream's memory
    // and content.buffer is not touched.
    if (Ptr(terminated, data, size)) {
        content.data = data;
        content.size = size;
        if (size <= 0)
            return;
        if (!fromStart) {
            // From the current position, the bytes before it are skipped, clamped so a position
            // past the end gives an empty block.
            const std::int64_t skip = std::clamp<std::int64_t>(CurrentPos(), 0, size);
            content.data += skip;
            content.size -= skip;
        }
        if (maximumSize >= 0 && maximumSize < content.size)
            content.size = maximumSize;
        return;
    }

    const std::int64_t position = CurrentPos();
    if (fromStart)
        MoveToStart();
    const std::int64_t end = StreamSize();
    // The size only presizes the buffer; the loop reads until Read delivers nothing, so a stream
    // reporting -1 still yields all its content.
    std::int64_t wanted = end > 0 ? end : 0;
    if (maximumSize >= 0 && maximumSize < wanted)
        wanted = maximumSize;
    content.buffer.clear();
    if (wanted > 0)
        content.buffer.reserve(static_cast<std::size_t>(wanted));
    std::vector<char> chunk(kChunkSize);
    for (;;) {
        std::int64_t ask = kChunkSize;
        if (maximumSize >= 0) {
            // With a limit each chunk is cut to what remains; e.g. limit 20000 reads 16384, then
            // 3616, then stops.
            ask = std::min<std::int64_t>(ask, maximumSize - static_cast<std::int64_t>(content.buffer.size()));
            if (ask <= 0)
                break;
        }
        std::int64_t done = 0;
        Read(chunk.data(), ask, &done);
        if (done <= 0)
            break;
        content.buffer.append(chunk.data(), static_cast<std::size_t>(done));
    }
    Seek(position, SEEK_FROM_START, nullptr);
    content.data = reinterpret_cast<const std::uint8_t*>(content.buffer.data());
    content.size = static_cast<std::int64_t>(content.buffer.size());
}

bool StreamBase::CopyToStream(StreamBase* target, bool fromStart, std::int64_t count, std::int64_t* copied) {
    if (copied)
        *copied = 0;
    if (!target)
        return false;
    if (count == 0)
        return true;

    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    // One Write of the in-memory bytes, then the position moves past what the target took; e.g.
    // start 4 with 6 written leaves position 10.
    if (Ptr(false, data, size)) {
        if (size <= 0)
            return true;
        const std::int64_t start = fromStart ? 0 : std::clamp<std::int64_t>(CurrentPos(), 0, size);
        std::int64_t length = size - start;
        if (count > 0 && count < length)
            length = count;
        std::int64_t written = 0;
        const StreamResult result = target->Write(data + start, length, &written);
        if (copied)
            *copied = written;
        Seek(start + written, SEEK_FROM_START, nullptr);
        return result == STREAM_OK;
    }

    if (fromStart)
        MoveToStart();
    std::vector<char> chunk(kChunkSize);
    std::int64_t total = 0;
    for (;;) {
        std::int64_t ask = kChunkSize;
        // A positive count caps the total; a negative one copies until Read delivers nothing.
        if (count > 0) {
            ask = std::min(ask, count - total);
            if (ask <= 0)
                return true;
        }
        std::int64_t done = 0;
        Read(chunk.data(), ask, &done);
        if (done <= 0)
            return true;
        total += done;
        if (copied)
            *copied = total;
        if (target->Write(chunk.data(), done, nullptr) != STREAM_OK)
            return false;
    }
}

}  // namespace qcore
