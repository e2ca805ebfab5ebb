/*
 * Builds immutable bodies that either own a string or map a regular file read-only. In both cases
 * view_ points at the bytes, and the destructor unmaps only what was mapped. The constructor is
 * private, so every body comes from a factory as a shared_ptr.
 */
#include "sim/file_body.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quenmar::sim {

namespace {

std::runtime_error failure(const std::string& what, const std::filesystem::path& path) {
    // errno is read here, so each caller builds the error before close() can change it.
    return std::runtime_error("cannot " + what + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

std::shared_ptr<const FileBody> FileBody::ofBytes(std::string bytes) {
    std::shared_ptr<FileBody> body(new FileBody());
    body->owned_ = std::move(bytes);
    // The view is taken after the move so that it points into this body's own buffer; copying is
    // deleted, so the view never refers to another object's string.
    body->view_ = body->owned_;
    return body;
}

std::shared_ptr<const FileBody> FileBody::ofFile(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw failure("open", path);
    struct stat status {};
    // Directories and other files that are not regular are refused before any mapping.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        const auto error = failure("serve", path);
        ::close(descriptor);
        throw error;
    }
    std::shared_ptr<FileBody> body(new FileBody());
    const auto size = static_cast<std::size_t>(status.st_size);
    // A length-0 mmap fails, so an empty file stays unmapped with a null mapping_ and an empty
    // view.
    if (size > 0) {
        void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
        if (mapping == MAP_FAILED) {
            const auto error = failure("map", path);
            ::close(descriptor);
            throw error;
        }
        body->mapping_ = mapping;
        body->view_ = std::string_view(static_cast<const char*>(mapping), size);
    }
    ::close(descriptor);  // the mapping keeps the file
    return body;
}

FileBody::~FileBody() {
    // The length unmapped is the size that was mapped, since view_ covers the whole mapping.
    if (mapping_)
        ::munmap(mapping_, view_.size());
}

}  // namespace quenmar::sim
