#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/file_body.h"

namespace quenmar::sim {

// What a route answers, before byte ranges, HEAD and fault modes are applied.
struct Reply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Files honour Range requests (206, 416) and are shared, not copied, per
    // request; documents are always sent whole from body.
    std::shared_ptr<const FileBody> source;
    // The part of source that is sent: all of it, or the one range asked for.
    std::uint64_t first = 0;
    std::uint64_t count = 0;

    // The bytes that go out.
    std::string_view content() const { return source ? source->bytes().substr(first, count) : std::string_view(body); }

    static Reply text(std::string body, std::string contentType = "text/plain; charset=utf-8", int status = 200);
    static Reply json(const nlohmann::ordered_json& value, int status = 200);
    static Reply file(std::string bytes, std::string contentType = "application/octet-stream");
    static Reply file(std::shared_ptr<const FileBody> bytes, std::string contentType = "application/octet-stream");
    static Reply error(int status, std::string message);
};

}  // namespace quenmar::sim
