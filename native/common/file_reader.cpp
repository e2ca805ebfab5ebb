#include "common/file_reader.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

FileReader::~FileReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileReader::Open(const char* path) {
    // Non-blocking so that a FIFO in place of a file cannot hold the caller; a link could
    // lead to any file of the computer.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return true;
}

std::string FileReader::ReadAt(std::uint64_t offset, std::uint64_t count) const {
    std::string bytes;
    if (fd_ < 0 || offset >= size_)
        return bytes;
    bytes.resize(static_cast<std::size_t>(std::min(count, size_ - offset)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace updater
