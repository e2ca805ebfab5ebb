/*
 * Answers VerQueryValueA over a version block in memory. The root and the translation table come
 * back as pointers into the caller's block. Any other path's text is narrowed to one byte per unit
 * and returned in a buffer from malloc that this code never frees.
 */
#include <cstdlib>
#include <cstring>

#include "common/little_endian.h"
#include "updater_api.h"
#include "wine/version_block.h"
#include "wine/wide_text.h"

// As the Windows function: the block is trusted to hold as many bytes as its root node says.
QUENMAR_C_API bool VerQueryValueA(const void* block, const char* subBlock, void** buffer, unsigned* length) try {
    if (block == nullptr || buffer == nullptr || length == nullptr)
        return false;
    const char* bytes = static_cast<const char*>(block);
    // The first 16-bit field is the block's total length, and that many bytes are viewed.
    const std::size_t total = *updater::ReadU16(std::string_view(bytes, 2), 0);
    const updater::VersionBlock version(std::string_view(bytes, total));
    // A null or empty subBlock queries the root.
    const std::string_view path = subBlock != nullptr && *subBlock != '\0' ? subBlock : "\\";
    const auto value = version.Find(path);
    if (!value) {
        *length = 0;
        return false;
    }
    // The comparison is case-insensitive, so "\varfileinfo\translation" takes this path too.
    if (updater::SameTextNoCase(path, "\\") || updater::SameTextNoCase(path, "\\VarFileInfo\\Translation")) {
        // A value that runs past its node gives false and leaves buffer and length unchanged.
        if (!version.Holds(*value))
            return false;
        *buffer = const_cast<char*>(bytes + value->offset);
        *length = value->length;
        return true;
    }
    const std::string text = version.NarrowText(*value);
    // An empty text still asks for one byte, since malloc(0) may return null, which would read as
    // a failure.
    void* copy = std::malloc(text.empty() ? 1 : text.size());
    if (copy == nullptr)
        return false;
    std::memcpy(copy, text.data(), text.size());
    *buffer = copy;
    *length = static_cast<unsigned>(text.size());
    return true;
} catch (...) {
    return false;
}
