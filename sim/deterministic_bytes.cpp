#include "sim/deterministic_bytes.h"

namespace quenmar::sim {

std::string DeterministicBytes::make(std::uint32_t seed, std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed == 0 ? 0x9e3779b9u : seed;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::uint32_t DeterministicBytes::seedOf(std::string_view name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace quenmar::sim
