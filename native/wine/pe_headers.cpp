/*
 * Reads the three header steps that lead to a PE file's resource section. The DOS header gives the
 * PE header offset, and the file header gives the section count and the optional header size. Each
 * section header is then checked for the ".rsrc" name. Every step takes bytes the caller has read
 * and returns nothing when they do not match.
 */
#include "wine/pe_headers.h"

#include "common/little_endian.h"

namespace updater {
namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;  // "MZ"
constexpr std::size_t kPeOffsetField = 60;
constexpr std::uint16_t kPeSignature = 0x4550;  // "PE"
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineThumb = 0x01C2;
constexpr std::string_view kResourceSectionName = ".rsrc";

}  // namespace

std::optional<std::uint32_t> PeHeaderOffset(std::string_view dosHeader) {
    if (ReadU16(dosHeader, 0) != kDosMagic)
        return std::nullopt;
    const auto offset = ReadU32(dosHeader, kPeOffsetField);
    // A buffer too short for the field gives no value, and an offset pointing into the 64-byte DOS
    // header itself is refused.
    if (!offset || *offset < kDosHeaderSize)
        return std::nullopt;
    return offset;
}

std::optional<PeFileHeader> ParsePeFileHeader(std::string_view header) {
    if (header.size() < kFileHeaderSize || ReadU16(header, 0) != kPeSignature)
        return std::nullopt;
    // The 24-byte minimum above covers every field read here, so the dereferences are within the
    // header.
    const std::uint16_t machine = *ReadU16(header, 4);
    if (machine != kMachineI386 && machine != kMachineThumb)
        return std::nullopt;
    return PeFileHeader{*ReadU16(header, 6), *ReadU16(header, 20)};
}

std::optional<ResourceSection> ParseResourceSection(std::string_view sectionHeader) {
    if (sectionHeader.size() < kSectionHeaderSize ||
        sectionHeader.substr(0, kResourceSectionName.size()) != kResourceSectionName) {
        return std::nullopt;
    }
    // The 40-byte minimum covers the fields at 12, 16 and 20: virtual address, raw size and raw
    // pointer.
    return ResourceSection{*ReadU32(sectionHeader, 12), *ReadU32(sectionHeader, 16), *ReadU32(sectionHeader, 20)};
}

}  // namespace updater
