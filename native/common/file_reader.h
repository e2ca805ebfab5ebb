#pragma once

#include <cstdint>
#include <string>

namespace updater {

// Reads byte ranges of one regular file on a device volume; a range is cut at the end of
// the file, so sizes taken from the file's own headers never make it read or allocate past
// the file. A volume is outside input: the open neither follows a final symbolic link nor
// blocks (a FIFO), and anything but a regular file is refused.
class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    bool Open(const char* path);
    std::string ReadAt(std::uint64_t offset, std::uint64_t count) const;
    std::uint64_t Size() const { return size_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace updater
