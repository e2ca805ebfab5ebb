#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// The fixed start of "TAVRI.nav": "TAVR", "SERN", serial, "VERS", type (little-endian).
constexpr std::size_t kTavriHeaderSize = 20;

struct TavriHeader {
    std::int32_t serial;
    std::int32_t type;
};

// Absent unless the bytes hold the three tags where they belong.
std::optional<TavriHeader> ParseTavriHeader(std::string_view bytes);
std::string FormatTavriHeader(const TavriHeader& header);

}  // namespace updater
