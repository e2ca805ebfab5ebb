#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quenmar::sim {

// Reproducible file contents: the same seed and size give the same bytes in every
// process, so a volume made by one run matches what another run serves.
struct DeterministicBytes {
    static std::string make(std::uint32_t seed, std::size_t size);
    // The same bytes written to a file piece by piece, so a large file never sits
    // in memory whole. Throws when the file cannot be written.
    static void write(std::uint32_t seed, std::uint64_t size, const std::filesystem::path& path);
    static std::uint32_t seedOf(std::string_view name);
};

}  // namespace quenmar::sim
