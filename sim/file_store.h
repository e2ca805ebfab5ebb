#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "sim/file_body.h"
#include "sim/maker_content.h"

namespace quenmar::sim {

// Where the bytes of a published file come from: a file on disk is mapped as it
// is, generated content is written once into a folder of the store's own and
// mapped from there, given bytes are served from memory. So a request costs the
// bytes it sends, not the size of the file. Thread-safe.
class FileStore {
public:
    explicit FileStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Throws when a file on disk cannot be read or generated content not written.
    std::shared_ptr<const FileBody> body(const RemoteFile& file, std::string_view path);

private:
    std::mutex mutex_;
    const std::filesystem::path folder_;
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::shared_ptr<const FileBody>> generated_;
};

}  // namespace quenmar::sim
