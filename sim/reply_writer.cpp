#include "sim/reply_writer.h"

#include <algorithm>
#include <memory>

#include "sim/byte_range.h"

namespace quenmar::sim {

Reply ReplyWriter::ranged(Reply reply, const std::string& rangeHeader) {
    if (!reply.byteRanges || reply.status != 200 || rangeHeader.empty())
        return reply;
    const std::uint64_t length = reply.body.size();
    const ByteRange range = ByteRange::resolve(rangeHeader, length);
    switch (range.kind) {
    case ByteRange::Kind::Whole:
        return reply;
    case ByteRange::Kind::Malformed:
        return Reply::error(400, "Malformed Range header");
    case ByteRange::Kind::Unsatisfiable:
        reply.status = 416;
        reply.body.clear();
        reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(length));
        return reply;
    case ByteRange::Kind::Partial:
        reply.status = 206;
        reply.body = reply.body.substr(range.first, range.last - range.first + 1);
        reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                        std::to_string(range.last) + "/" + std::to_string(length));
        return reply;
    }
    return reply;
}

void ReplyWriter::write(httplib::Response& response, const Reply& reply, const std::optional<Fault>& fault,
                        State& state) {
    response.status = reply.status;
    response.set_header("Server", "quenmar-sim");
    for (const auto& [name, value] : reply.headers)
        response.set_header(name, value);
    if (reply.byteRanges)
        response.set_header("Accept-Ranges", "bytes");
    const std::string type = reply.contentType.empty() ? "application/octet-stream" : reply.contentType;

    const FaultKind kind = fault ? fault->kind : FaultKind::Status;
    if (!fault || kind == FaultKind::Status || kind == FaultKind::NotJson || kind == FaultKind::IgnoreRange ||
        kind == FaultKind::Stall) {
        if (!reply.contentType.empty())
            response.set_header("Content-Type", reply.contentType);
        response.body = reply.body;
        return;
    }

    const auto body = std::make_shared<const std::string>(reply.body);
    if (kind == FaultKind::DropMidBody) {
        response.set_content_provider(body->size(), type, [body](std::size_t, std::size_t, httplib::DataSink& sink) {
            sink.write(body->data(), body->size() / 2);
            return false;  // httplib then closes the connection
        });
    } else if (kind == FaultKind::NoContentLength) {
        response.set_header("Connection", "close");
        response.set_content_provider(type, [body](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size())
                return false;  // ends the connection, which is what ends such a body
            sink.write(body->data() + offset, body->size() - offset);
            return true;
        });
    } else if (kind == FaultKind::SlowBody) {
        const Fault slow = *fault;
        response.set_content_provider(
            body->size(), type, [body, slow, &state](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (!state.pause(slow.pause))
                    return false;
                sink.write(body->data() + offset, std::min(length, slow.pieceSize));
                return true;
            });
    }
}

}  // namespace quenmar::sim
