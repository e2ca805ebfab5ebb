#pragma once

#include <cstdint>
#include <string>

namespace updater {

// Reads byte ranges of one regular file; a range is cut at the end of the file, so sizes
// taken from the file's own headers never make it read or allocate past the file.
class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    bool Open(const char* path);
    std::string ReadAt(std::uint64_t offset, std::uint64_t count) const;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace updater
