#include "qcore/stream_file_w.h"

namespace qcore {

StreamFileW::~StreamFileW() { StreamFileW::Close(); }

bool StreamFileW::LocalOpen(const qfilesys::Path& path, bool truncate) {
    Close();
    path_ = path;
    if (!path.empty()) {
        // Opening for output alone discards the old content too, so `truncate` changes nothing.
        auto mode = std::ios_base::out | std::ios_base::binary;
        if (truncate)
            mode |= std::ios_base::trunc;
        file_ = std::make_unique<std::ofstream>(path, mode);
    }
    return OpenStd(nullptr, file_.get(), false);
}

void StreamFileW::Close() {
    StreamStd::Close();
    file_.reset();
    path_.clear();
}

bool StreamFileW::IsOpen() { return file_ && file_->is_open(); }

qfilesys::Path StreamFileW::GetFilePath() { return path_; }

}  // namespace qcore
