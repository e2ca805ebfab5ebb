#pragma once

// Byte files for the device-access tests; folders come from qcore/temp_dir.h.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string TestData(const std::string& name) { return std::string(QUENMAR_TEST_DATA) + "/" + name; }

// What a hostile volume may hold in place of a device file: something that blocks an open,
// one that fills the memory, or a way to read a file elsewhere.
enum class Hostile { kFifo, kLinkOutside, kSparse2GiB };
inline const std::vector<std::pair<const char*, Hostile>> kHostileKinds = {
    {"FIFO", Hostile::kFifo},
    {"link out of the volume", Hostile::kLinkOutside},
    {"2 GiB sparse", Hostile::kSparse2GiB}};

// Puts a hostile file at path. The link's target is outside and holds valid, so a reader
// that follows the link would succeed; the sparse file starts with valid too.
inline void PlantHostile(const std::filesystem::path& path, Hostile kind, const std::filesystem::path& outside,
                         const std::string& valid) {
    std::filesystem::remove(path);
    switch (kind) {
    case Hostile::kFifo:
        if (::mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo " + path.string());
        break;
    case Hostile::kLinkOutside:
        WriteBytes(outside, valid);
        std::filesystem::create_symlink(outside, path);
        break;
    case Hostile::kSparse2GiB:
        WriteBytes(path, valid);
        std::filesystem::resize_file(path, std::uintmax_t{2} << 30);
        break;
    }
}
