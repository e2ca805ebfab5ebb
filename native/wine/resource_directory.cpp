/*
 * Follows the three levels of a resource directory tree (type, name, language) inside the bytes of
 * one resource section. VersionTypeTarget scans the root's ID entries for type 16, and
 * FirstEntryTarget takes the first entry at each of the next two levels. The last target is a data
 * entry whose first field is a virtual address, turned into a section offset by subtracting the
 * section's own address. Every read goes through ReadU16 or ReadU32, and a failed read ends the
 * walk with no result.
 */
#include "wine/resource_directory.h"

#include "common/little_endian.h"

namespace updater {
namespace {

// A directory header is 16 bytes, with its named and ID entry counts at 12 and 14. Its 8-byte
// entries follow, named ones first.
constexpr std::size_t kDirectoryHeaderSize = 16;
constexpr std::size_t kEntrySize = 8;
constexpr std::uint32_t kVersionType = 16;
// The high bit of an entry's target marks a subdirectory. Masking it off leaves an offset from the
// section start.
constexpr std::uint32_t kSubdirectoryBit = 0x80000000;

struct Directory {
    std::uint32_t offset;
    std::uint16_t named;
    std::uint16_t ids;
};

std::optional<Directory> ReadDirectory(std::string_view section, std::uint32_t offset) {
    const auto named = ReadU16(section, std::size_t{offset} + 12);
    const auto ids = ReadU16(section, std::size_t{offset} + 14);
    if (!named || !ids)
        return std::nullopt;
    return Directory{offset, *named, *ids};
}

std::size_t EntryOffset(const Directory& directory, std::size_t index) {
    // For example, a directory at 0x30 has entry 2 at 0x30 + 16 + 2*8 = 0x50. The sum is done in
    // size_t, so a large offset does not wrap at 32 bits.
    return std::size_t{directory.offset} + kDirectoryHeaderSize + index * kEntrySize;
}

// Offset (subdirectory bit cleared) of the first entry of the directory at offset.
std::optional<std::uint32_t> FirstEntryTarget(std::string_view section, std::uint32_t offset) {
    const auto directory = ReadDirectory(section, offset);
    // A directory with no entries at all yields nothing.
    if (!directory || directory->named + directory->ids == 0)
        return std::nullopt;
    // Bytes 4 to 7 of an entry hold its target, and bytes 0 to 3 hold its name or ID.
    const auto target = ReadU32(section, EntryOffset(*directory, 0) + 4);
    if (!target)
        return std::nullopt;
    return *target & ~kSubdirectoryBit;
}

std::optional<std::uint32_t> VersionTypeTarget(std::string_view section) {
    const auto root = ReadDirectory(section, 0);
    if (!root)
        return std::nullopt;
    for (std::size_t i = 0; i < root->ids; ++i) {
        // ID entries follow the named ones, so indexing starts after root->named.
        const std::size_t entry = EntryOffset(*root, root->named + i);
        const auto id = ReadU32(section, entry);
        const auto target = ReadU32(section, entry + 4);
        // A truncated entry ends the search rather than being skipped.
        if (!id || !target)
            return std::nullopt;
        if (*id == kVersionType)
            return *target & ~kSubdirectoryBit;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> FindVersionResource(std::string_view section, std::uint32_t virtualAddress) {
    const auto names = VersionTypeTarget(section);
    const auto languages = names ? FirstEntryTarget(section, *names) : std::nullopt;
    const auto dataEntry = languages ? FirstEntryTarget(section, *languages) : std::nullopt;
    const auto dataAddress = dataEntry ? ReadU32(section, *dataEntry) : std::nullopt;
    // An address below the section's, or at or past its end, is refused; this check comes before
    // the subtraction, so it cannot wrap and substr cannot throw. For example, a section at 0x3000
    // holding 0x400 bytes accepts 0x3000 through 0x33FF.
    if (!dataAddress || *dataAddress < virtualAddress || *dataAddress - virtualAddress >= section.size()) {
        return std::nullopt;
    }
    return section.substr(*dataAddress - virtualAddress);
}

}  // namespace updater
