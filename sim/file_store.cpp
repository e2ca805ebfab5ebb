/*
 * Picks the source of a file's bytes in a fixed order: a path on disk, then given bytes, then
 * generated content. Generated content is cached per (seed, size) under the mutex. The first
 * request writes it to a ".part" file and renames it, so a file under its final name is always
 * complete, and later requests share that one mapping.
 */
#include "sim/file_store.h"

#include <string>

#include "sim/deterministic_bytes.h"

namespace quenmar::sim {

std::shared_ptr<const FileBody> FileStore::body(const RemoteFile& file, std::string_view path) {
    if (file.path)
        return FileBody::ofFile(*file.path);
    if (file.bytes)
        return FileBody::ofBytes(*file.bytes);
    // A seed of 0 means the path supplies it, so two paths of equal size still get different
    // bytes.
    const std::uint32_t seed = file.seed != 0 ? file.seed : DeterministicBytes::seedOf(path);
    // The lock is held while the file is written, so concurrent first requests for the same
    // content write it only once; the others wait.
    std::lock_guard lock(mutex_);
    auto& body = generated_[{seed, file.size}];
    // Only this in-memory map is checked, so a file left in the folder by an earlier process is
    // written again.
    if (!body) {
        std::filesystem::create_directories(folder_);
        const std::string name = std::to_string(seed) + "-" + std::to_string(file.size);
        const std::filesystem::path target = folder_ / name;
        const std::filesystem::path partial = folder_ / (name + ".part");
        DeterministicBytes::write(seed, file.size, partial);
        std::filesystem::rename(partial, target);
        body = FileBody::ofFile(target);
    }
    return body;
}

}  // namespace quenmar::sim
