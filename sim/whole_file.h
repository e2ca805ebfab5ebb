#pragma once

#include <filesystem>
#include <string_view>

namespace quenmar::sim {

// Files of the state folder that another process or a later run reads: written under
// a temporary name and renamed, so a reader never sees a part.
struct WholeFile {
    enum class Access { everyone, ownerOnly };

    static void write(const std::filesystem::path& path, std::string_view bytes, Access access = Access::everyone);
};

}  // namespace quenmar::sim
