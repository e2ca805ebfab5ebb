/*
 * Adapts borrowed standard input and output streams, never owned here, to the StreamBase result
 * codes. Each operation catches exceptions and clears a failed state so the next call starts
 * clean. Unless positions are independent, a read moves the output to the input's new position and
 * a write moves the input to the output's, so both share one cursor; seeks move the output first
 * and report its position.
 */
#include "qcore/stream_std.h"

namespace qcore {

namespace {

std::ios_base::seekdir direction(std::uint8_t origin) {
    switch (origin) {
    case SEEK_FROM_START:
        return std::ios_base::beg;
    case SEEK_FROM_CURRENT:
        return std::ios_base::cur;
    default:
        return std::ios_base::end;
    }
}

// A failed state still counts as usable, since operations clear it; only bad() rules a stream out.
bool usable(const std::ios* stream) { return stream && !stream->bad(); }

// Runs one operation on a standard stream. A raised exception counts as a failed state; a failed
// state is cleared so the next operation starts clean. True when the operation failed.
template <typename Operation>
bool failed(std::ios& stream, Operation operation) {
    bool raised = false;
    try {
        operation();
    } catch (...) {
        raised = true;
    }
    if (!raised && !stream.fail())
        return false;
    stream.clear();
    return true;
}

}  // namespace

StreamStd::StreamStd(std::istream* input, std::ostream* output, bool independentPositions)
    : input_(input), output_(output), independent_(independentPositions) {}

bool StreamStd::OpenStd(std::istream* input, std::ostream* output, bool independentPositions) {
    input_ = input;
    output_ = output;
    independent_ = independentPositions;
    return IsOpen();
}

void StreamStd::Close() {
    input_ = nullptr;
    output_ = nullptr;
}

bool StreamStd::IsOpen() { return usable(input_) || usable(output_); }

bool StreamStd::IsEOF() {
    // The input's end flag takes precedence when both streams exist.
    if (input_)
        return input_->eof();
    if (output_)
        return output_->eof();
    return false;
}

StreamResult StreamStd::Read(void* destination, std::int64_t count, std::int64_t* done) {
    if (done)
        *done = 0;
    if (!usable(input_) || !destination)
        return STREAM_INVALID;
    if (count <= 0)
        return STREAM_OK;
    bool raised = false;
    try {
        input_->read(static_cast<char*>(destination), count);
    } catch (...) {
        raised = true;
    }
    // The count delivered decides the outcome, not the stream state alone.
    const std::int64_t got = input_->gcount();
    if (done)
        *done = got;
    if (got > 0) {
        // Delivered bytes make a success even when the read hit the end; the end shows on the next read.
        input_->clear();
    } else if (raised || input_->fail()) {
        // Nothing delivered: an end-of-file state gives STREAM_END, any other failure
        // STREAM_FAILED, and the state is cleared either way.
        const bool atEnd = input_->eof();
        input_->clear();
        return atEnd ? STREAM_END : STREAM_FAILED;
    }
    // A failure moving the output is cleared and does not change the read's result.
    if (!independent_ && usable(output_))
        failed(*output_, [&] { output_->seekp(input_->tellg()); });
    return STREAM_OK;
}

StreamResult StreamStd::Write(const void* source, std::int64_t count, std::int64_t* done) {
    if (done)
        *done = 0;
    if (!usable(output_) || !source)
        return STREAM_INVALID;
    if (count <= 0)
        return STREAM_OK;
    if (failed(*output_, [&] { output_->write(static_cast<const char*>(source), count); }))
        return STREAM_FAILED;
    // On success the full count is reported, as write leaves the stream failed when it stops
    // short.
    if (done)
        *done = count;
    if (!independent_ && usable(input_))
        failed(*input_, [&] { input_->seekg(output_->tellp()); });
    return STREAM_OK;
}

StreamResult StreamStd::Flush() {
    if (!usable(output_))
        return STREAM_INVALID;
    return failed(*output_, [&] { output_->flush(); }) ? STREAM_FAILED : STREAM_OK;
}

StreamResult StreamStd::Seek(std::int64_t offset, std::uint8_t origin, std::int64_t* newPosition) {
    if (newPosition)
        *newPosition = -1;
    // Refused here because direction() would map any larger value to the end.
    if (origin > SEEK_FROM_END)
        return STREAM_INVALID;
    bool reported = false;
    if (usable(output_)) {
        std::int64_t position = -1;
        // E.g. Seek(0, SEEK_FROM_END) on a 10-byte output reports 10.
        if (failed(*output_, [&] { position = output_->seekp(offset, direction(origin)).tellp(); }))
            return STREAM_FAILED;
        if (newPosition)
            *newPosition = position;
        // With a shared cursor the input also moves below, but the reported position stays the
        // output's.
        reported = true;
        if (independent_)
            return STREAM_OK;
    }
    // With independent positions the input moves only when it is the sole stream.
    if (usable(input_)) {
        std::int64_t position = -1;
        if (failed(*input_, [&] { position = input_->seekg(offset, direction(origin)).tellg(); }))
            return STREAM_FAILED;
        if (newPosition && !reported)
            *newPosition = position;
    }
    return STREAM_OK;
}

int StreamStd::GetCaps() const { return 1; }

// Standard streams never expose their content in memory, so the content and copy helpers take the
// chunked Read path.
bool StreamStd::Ptr(bool, const std::uint8_t*& data, std::int64_t& size) const {
    data = nullptr;
    size = 0;
    return false;
}

}  // namespace qcore
