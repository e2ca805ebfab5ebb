#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// Little-endian fields of files from a device; a field that does not lie inside the
// bytes given reads as absent, so parsers never read past what was loaded.
inline std::optional<std::uint16_t> ReadU16(std::string_view bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::optional<std::uint32_t> ReadU32(std::string_view bytes, std::size_t offset) {
    const auto low = ReadU16(bytes, offset);
    const auto high = ReadU16(bytes, offset + 2);
    if (!low || !high)
        return std::nullopt;
    return static_cast<std::uint32_t>(*low) | static_cast<std::uint32_t>(*high) << 16;
}

inline void AppendU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>(value >> shift & 0xFF));
}

}  // namespace updater
