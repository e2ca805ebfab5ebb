/*
 * Writes a whole file under a ".partial" name and then renames it onto the target.
 */
#include "sim/whole_file.h"

#include <fstream>
#include <stdexcept>

namespace quenmar::sim {

void WholeFile::write(const std::filesystem::path& path, std::string_view bytes, Access access) {
    const std::filesystem::path partial = path.string() + ".partial";
    {
        // The inner block closes the stream before the rename, so every byte is in the file by the
        // time it appears under its real name.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        // Before the first byte, for secrets.
        if (access == Access::ownerOnly)
            std::filesystem::permissions(partial,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // On failure the target is left untouched, and the ".partial" file stays behind.
        if (!out.flush())
            throw std::runtime_error("cannot write " + partial.string());
    }
    // std::filesystem::rename replaces an existing regular file at path.
    std::filesystem::rename(partial, path);
}

}  // namespace quenmar::sim
