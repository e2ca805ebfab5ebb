/*
 * Turns a route's Reply into an httplib response in two steps: ranged narrows a file reply to one
 * requested byte range, then write chooses how the bytes are framed. Without a fault, documents
 * and empty files go into the response body, while other files stream through a content provider
 * in pieces of at most one mebibyte. Other fault kinds pick a provider that breaks framing or
 * pacing on purpose; Status, NotJson, IgnoreRange and Stall leave the transfer as usual.
 */
#include "sim/reply_writer.h"

#include <algorithm>
#include <memory>

#include "sim/byte_range.h"

namespace quenmar::sim {

namespace {

// The most one write to the connection takes from a file.
constexpr std::size_t kPiece = std::size_t(1) << 20;

}  // namespace

Reply ReplyWriter::ranged(Reply reply, const std::string& rangeHeader) {
    // Only a plain 200 file reply with a Range header is narrowed; documents, errors and requests
    // without the header pass through unchanged.
    if (!reply.source || reply.status != 200 || rangeHeader.empty())
        return reply;
    const std::uint64_t length = reply.source->size();
    const ByteRange range = ByteRange::resolve(rangeHeader, length);
    switch (range.kind) {
    case ByteRange::Kind::Whole:
        return reply;
    case ByteRange::Kind::Malformed:
        return Reply::error(400, "Malformed Range header");
    case ByteRange::Kind::Unsatisfiable:
        reply.status = 416;
        reply.source.reset();
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(length));
        return reply;
    case ByteRange::Kind::Partial:
        reply.status = 206;
        reply.first = range.first;
        // Both ends are inclusive: bytes=100-199 of a 1000-byte file gives first 100, count 100
        // and "bytes 100-199/1000".
        reply.count = range.last - range.first + 1;
        reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                        std::to_string(range.last) + "/" + std::to_string(length));
        return reply;
    }
    return reply;
}

void ReplyWriter::write(httplib::Response& response, const Reply& reply, const std::optional<Fault>& fault,
                        State& state, std::uint64_t stallGeneration) {
    response.status = reply.status;
    response.set_header("Server", "quenmar-sim");
    for (const auto& [name, value] : reply.headers)
        response.set_header(name, value);
    if (reply.source)
        response.set_header("Accept-Ranges", "bytes");
    const std::string type = reply.contentType.empty() ? "application/octet-stream" : reply.contentType;

    // With no fault the kind is taken as Status, which falls into the whole case.
    const FaultKind kind = fault ? fault->kind : FaultKind::Status;
    const bool whole = !fault || kind == FaultKind::Status || kind == FaultKind::NotJson ||
                       kind == FaultKind::IgnoreRange || kind == FaultKind::Stall;
    // A document, or a file with nothing to send, goes straight into the body; Content-Type is
    // only set when the reply names one.
    if (whole && (!reply.source || reply.count == 0)) {
        if (!reply.contentType.empty())
            response.set_header("Content-Type", reply.contentType);
        response.body = std::string(reply.content());
        return;
    }

    // The providers run after this returns: they keep the bytes alive themselves.
    const std::shared_ptr<const FileBody> source = reply.source ? reply.source : FileBody::ofBytes(reply.body);
    // For a file, bytes is the ranged slice of its shared buffer; for a document, the copy just
    // made, which each lambda keeps alive through source.
    const std::string_view bytes = reply.source ? reply.content() : source->bytes();
    if (whole) {
        // Straight from the file: only the bytes sent are ever touched.
        response.set_content_provider(bytes.size(), type,
                                      [source, bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          // httplib asks for the rest from offset; at most one
                                          // piece is written per call, so a large file takes
                                          // several calls.
                                          return sink.write(bytes.data() + offset, std::min(length, kPiece));
                                      });
    } else if (kind == FaultKind::DropMidBody) {
        response.set_content_provider(bytes.size(), type,
                                      [source, bytes](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          // Half the bytes are written under a full
                                          // Content-Length, e.g. 500 of 1000.
                                          sink.write(bytes.data(), bytes.size() / 2);
                                          return false;  // httplib then closes the connection
                                      });
    } else if (kind == FaultKind::NoContentLength) {
        response.set_header("Connection", "close");
        response.set_content_provider(type, [source, bytes](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= bytes.size())
                return false;  // ends the connection, which is what ends such a body
            return sink.write(bytes.data() + offset, std::min(bytes.size() - offset, kPiece));
        });
    } else if (kind == FaultKind::Overlong) {
        // Chunked framing wins over the length, so a client that trusts the length gets more.
        response.set_header("Content-Length", std::to_string(bytes.size() / 2));
        response.set_chunked_content_provider(type, [source, bytes](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= bytes.size()) {
                sink.done();
                return true;
            }
            return sink.write(bytes.data() + offset, std::min(bytes.size() - offset, kPiece));
        });
    } else if (kind == FaultKind::ShortBody) {
        // Declares and sends only the first half: a 1000-byte body arrives as a complete-looking
        // 500-byte one.
        response.set_content_provider(bytes.size() / 2, type,
                                      [source, bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          return sink.write(bytes.data() + offset, std::min(length, kPiece));
                                      });
    } else if (kind == FaultKind::ShortChunked) {
        response.set_chunked_content_provider(type, [source, bytes](std::size_t offset, httplib::DataSink& sink) {
            // Chunked framing ends cleanly after half the bytes, so the client sees a proper
            // terminator on a truncated body.
            if (offset >= bytes.size() / 2) {
                sink.done();
                return true;
            }
            return sink.write(bytes.data() + offset, std::min(bytes.size() / 2 - offset, kPiece));
        });
    } else if (kind == FaultKind::SlowBody) {
        const Fault slow = *fault;
        response.set_content_provider(
            bytes.size(), type,
            [source, bytes, slow, &state](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Waits the fault's pause before each piece of at most pieceSize bytes; when
                // State::pause returns false the transfer is abandoned.
                if (!state.pause(slow.pause))
                    return false;
                return sink.write(bytes.data() + offset, std::min(length, slow.pieceSize));
            });
    } else if (kind == FaultKind::HoldAfter) {
        const std::size_t holdAt = fault->holdAt;
        response.set_content_provider(
            bytes.size(), type,
            [source, bytes, holdAt, stallGeneration, &state](std::size_t offset, std::size_t length,
                                                             httplib::DataSink& sink) {
                // Once offset reaches holdAt each call waits in State::holdStalled with this
                // request's generation; a false result ends the transfer.
                if (offset >= holdAt && !state.holdStalled(stallGeneration, [&sink] { return sink.is_writable(); }))
                    return false;
                // Writes stop exactly at holdAt: with holdAt 300 and offset 0, at most 300 bytes
                // go out before the hold.
                const std::size_t until = offset < holdAt ? holdAt : bytes.size();
                return sink.write(bytes.data() + offset, std::min({length, kPiece, until - offset}));
            });
    }
}

}  // namespace quenmar::sim
