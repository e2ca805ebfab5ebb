#include "wine/wine_api.h"

#include <optional>

#include "common/file_reader.h"
#include "wine/pe_headers.h"
#include "wine/resource_directory.h"
#include "wine/version_block.h"

namespace updater {
namespace {

constexpr const char* kProductVersionPath = "\\StringFileInfo\\040904B0\\ProductVersion";
constexpr const char* kInternalNamePath = "\\StringFileInfo\\040904B0\\InternalName";
// The resource section is read whole. A device application's holds its version block and a
// few icons; a larger one is taken for a damaged file rather than read into memory.
constexpr std::uint64_t kMaxResourceSectionSize = std::uint64_t{64} << 20;

std::optional<ResourceSection> FindResourceSection(const FileReader& file) {
    const auto peOffset = PeHeaderOffset(file.ReadAt(0, kDosHeaderSize));
    if (!peOffset)
        return std::nullopt;
    const auto header = ParsePeFileHeader(file.ReadAt(*peOffset, kFileHeaderSize));
    if (!header || header->sectionCount == 0)
        return std::nullopt;
    const std::uint64_t tableOffset = std::uint64_t{*peOffset} + kFileHeaderSize + header->optionalHeaderSize;
    const std::string table = file.ReadAt(tableOffset, std::uint64_t{header->sectionCount} * kSectionHeaderSize);
    for (std::size_t offset = 0; offset + kSectionHeaderSize <= table.size(); offset += kSectionHeaderSize) {
        if (auto section = ParseResourceSection(std::string_view(table).substr(offset, kSectionHeaderSize))) {
            return section;
        }
    }
    return std::nullopt;
}

// The text up to its first NUL byte (a unit whose low byte is zero ends it).
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

bool WineApi::Load(const char* path) {
    FileReader file;
    if (path == nullptr || !file.Open(path))
        return false;
    const auto section = FindResourceSection(file);
    if (!section || section->rawSize > kMaxResourceSectionSize)
        return false;
    const std::string bytes = file.ReadAt(section->rawPointer, section->rawSize);
    const auto resource = FindVersionResource(bytes, section->virtualAddress);
    if (!resource)
        return false;
    const VersionBlock block(*resource);
    const auto productVersion = block.QueryText(kProductVersionPath);
    const auto internalName = block.QueryText(kInternalNamePath);
    if (!productVersion || !internalName)
        return false;
    productVersion_ = UpToNul(*productVersion);
    internalName_ = UpToNul(*internalName);
    return true;
}

}  // namespace updater
