/*
 * Reads and writes the 20-byte header: tags at offsets 0, 4 and 12, the serial at 8 and the type
 * at 16.
 */
#include "tavri/tavri_header.h"

#include "common/little_endian.h"

namespace updater {
namespace {

constexpr std::string_view kFileTag = "TAVR";
constexpr std::string_view kSerialTag = "SERN";
constexpr std::string_view kTypeTag = "VERS";
constexpr std::size_t kSerialTagOffset = 4;
constexpr std::size_t kSerialOffset = 8;
constexpr std::size_t kTypeTagOffset = 12;
constexpr std::size_t kTypeOffset = 16;

}  // namespace

std::optional<TavriHeader> ParseTavriHeader(std::string_view bytes) {
    if (bytes.size() < kTavriHeaderSize || bytes.substr(0, kFileTag.size()) != kFileTag ||
        bytes.substr(kSerialTagOffset, kSerialTag.size()) != kSerialTag ||
        bytes.substr(kTypeTagOffset, kTypeTag.size()) != kTypeTag) {
        return std::nullopt;
    }
    // The size check guarantees both four-byte reads lie inside bytes. The unsigned value is
    // reinterpreted as signed, so 0xFFFFFFFF reads as -1.
    return TavriHeader{static_cast<std::int32_t>(*ReadU32(bytes, kSerialOffset)),
                       static_cast<std::int32_t>(*ReadU32(bytes, kTypeOffset))};
}

std::string FormatTavriHeader(const TavriHeader& header) {
    std::string bytes;
    // Written in the order ParseTavriHeader checks, so a formatted header parses back to the same
    // serial and type.
    bytes.append(kFileTag).append(kSerialTag);
    AppendU32(bytes, static_cast<std::uint32_t>(header.serial));
    bytes.append(kTypeTag);
    AppendU32(bytes, static_cast<std::uint32_t>(header.type));
    return bytes;
}

}  // namespace updater
