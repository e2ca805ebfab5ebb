#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quenmar::sim {

// What a route answers, before byte ranges, HEAD and fault modes are applied.
struct Reply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Files honour Range requests (206, 416); documents are always sent whole.
    bool byteRanges = false;

    static Reply text(std::string body, std::string contentType = "text/plain; charset=utf-8", int status = 200);
    static Reply json(const nlohmann::ordered_json& value, int status = 200);
    static Reply file(std::string bytes, std::string contentType = "application/octet-stream");
    static Reply error(int status, std::string message);
};

}  // namespace quenmar::sim
