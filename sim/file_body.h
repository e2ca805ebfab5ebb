#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quenmar::sim {

// The bytes of a served file, shared by every request that sends any part of it:
// a file on disk mapped into memory (only the pages sent are ever read), or bytes
// already in memory. Read-only, so requests on several threads may share it.
class FileBody {
public:
    static std::shared_ptr<const FileBody> ofBytes(std::string bytes);
    // Throws when the file cannot be opened or mapped.
    static std::shared_ptr<const FileBody> ofFile(const std::filesystem::path& path);

    ~FileBody();
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    std::string_view bytes() const { return view_; }
    std::uint64_t size() const { return view_.size(); }

private:
    FileBody() = default;

    std::string owned_;
    void* mapping_ = nullptr;
    std::string_view view_;
};

}  // namespace quenmar::sim
