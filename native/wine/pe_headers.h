#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace updater {

// The parts of a Windows executable's headers that lead to its resource section.
constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kFileHeaderSize = 24;  // PE signature and COFF file header
constexpr std::size_t kSectionHeaderSize = 40;

struct PeFileHeader {
    std::uint16_t sectionCount;
    std::uint16_t optionalHeaderSize;
};

struct ResourceSection {
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;
    std::uint32_t rawPointer;
};

// Offset of the PE header named by a DOS header; absent without "MZ" or below the DOS header.
std::optional<std::uint32_t> PeHeaderOffset(std::string_view dosHeader);

// Absent unless the signature is "PE" and the machine is 32-bit x86 or ARM Thumb.
std::optional<PeFileHeader> ParsePeFileHeader(std::string_view header);

// The section a section header describes, when its name starts with ".rsrc".
std::optional<ResourceSection> ParseResourceSection(std::string_view sectionHeader);

}  // namespace updater
