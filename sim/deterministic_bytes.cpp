/*
 * Produces reproducible pseudo-random bytes from a 32-bit seed with an xorshift generator, either
 * in memory or streamed into a file in pieces of 1 MiB, and turns names into seeds with FNV-1a.
 * Because write carries one Generator across all its pieces, the file holds exactly the bytes that
 * make returns for the same seed and size.
 */
#include "sim/deterministic_bytes.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace quenmar::sim {

namespace {

// An xorshift generator, one byte per step.
class Generator {
public:
    // A zero state would stay zero under the shifts and xors and yield only zero bytes, so seed 0
    // is replaced.
    explicit Generator(std::uint32_t seed) : state_(seed == 0 ? 0x9e3779b9u : seed) {}
    void fill(char* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 17;
            state_ ^= state_ << 5;
            // Each step yields one byte, taken from the top eight bits of the state.
            out[i] = static_cast<char>(state_ >> 24);
        }
    }

private:
    std::uint32_t state_;
};

}  // namespace

std::string DeterministicBytes::make(std::uint32_t seed, std::size_t size) {
    std::string bytes(size, '\0');
    Generator(seed).fill(bytes.data(), size);
    return bytes;
}

void DeterministicBytes::write(std::uint32_t seed, std::uint64_t size, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Generator generator(seed);
    std::string piece(std::size_t(1) << 20, '\0');
    // The loop also stops as soon as the stream fails; the flush check below then reports it. A
    // size of 0 leaves an empty, truncated file.
    for (std::uint64_t written = 0; written < size && out;) {
        // For a size of 2,500,000 the pieces are 1,048,576, 1,048,576 and 402,848 bytes.
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - written));
        generator.fill(piece.data(), count);
        out.write(piece.data(), static_cast<std::streamsize>(count));
        written += count;
    }
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

std::uint32_t DeterministicBytes::seedOf(std::string_view name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : name) {
        // Characters are widened as unsigned so that bytes above 127 do not sign-extend into the
        // hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace quenmar::sim
