#include "tavri/tavri_info.h"

#include "common/file_reader.h"
#include "common/file_replacement.h"
#include "tavri/tavri_header.h"

namespace updater {
namespace {

constexpr int kFirstType = 1;
constexpr int kLastType = 10;
// A real file holds a few hundred bytes; a larger one is taken for a damaged one rather
// than read into memory.
constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 20;

}  // namespace

bool TavriInfo::Verify() const { return type_ >= kFirstType && type_ <= kLastType; }

bool TavriInfo::Load(const char* path) {
    FileReader file;
    if (path == nullptr || !file.Open(path) || file.Size() < kTavriHeaderSize || file.Size() > kMaxFileSize)
        return false;
    const std::string bytes = file.ReadAt(0, file.Size());
    const auto header = ParseTavriHeader(bytes);
    if (!header)
        return false;
    type_ = header->type;
    serial_ = header->serial;
    rest_ = bytes.substr(kTavriHeaderSize);
    return Verify();
}

bool TavriInfo::Save(const char* path) const {
    if (!Verify() || path == nullptr)
        return false;
    // Whole or not at all: a half-written file would leave the device unknown.
    return ReplaceFile(path, FormatTavriHeader({serial_, type_}) + rest_);
}

}  // namespace updater
