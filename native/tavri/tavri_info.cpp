#include "tavri/tavri_info.h"

#include "common/file_replacement.h"
#include "qcore/stream_file_r.h"
#include "tavri/tavri_header.h"

namespace updater {
namespace {

constexpr int kFirstType = 1;
constexpr int kLastType = 10;
constexpr std::int64_t kHeaderSize = static_cast<std::int64_t>(kTavriHeaderSize);

}  // namespace

bool TavriInfo::Verify() const { return type_ >= kFirstType && type_ <= kLastType; }

bool TavriInfo::Load(const char* path) {
    qcore::StreamFileR file;
    if (path == nullptr || !file.LocalOpen(qfilesys::Path(path)) || file.StreamSize() < kHeaderSize) return false;
    std::string bytes(kTavriHeaderSize, '\0');
    std::int64_t read = 0;
    if (file.Read(bytes.data(), kHeaderSize, &read) != qcore::STREAM_OK || read < kHeaderSize) return false;
    const auto header = ParseTavriHeader(bytes);
    if (!header) return false;
    type_ = header->type;
    serial_ = header->serial;
    qcore::StreamContent rest;
    file.ContentFromStream(rest, false, -1, false);
    rest_.assign(reinterpret_cast<const char*>(rest.data), static_cast<std::size_t>(rest.size));
    return Verify();
}

bool TavriInfo::Save(const char* path) const {
    if (!Verify() || path == nullptr) return false;
    // Whole or not at all: a half-written file would leave the device unknown.
    return ReplaceFile(path, FormatTavriHeader({serial_, type_}) + rest_);
}

}  // namespace updater
