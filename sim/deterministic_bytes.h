#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quenmar::sim {

// Reproducible file contents: the same seed and size give the same bytes in every
// process, so a volume made by one run matches what another run serves.
struct DeterministicBytes {
    static std::string make(std::uint32_t seed, std::size_t size);
    static std::uint32_t seedOf(std::string_view name);
};

}  // namespace quenmar::sim
