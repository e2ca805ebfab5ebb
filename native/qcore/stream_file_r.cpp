/*
 * Owns a binary ifstream and lends it to StreamStd as the sole input, so reads and seeks run
 * through StreamStd. LocalOpen closes first; an empty path opens nothing and returns false.
 */
#include "qcore/stream_file_r.h"

namespace qcore {

StreamFileR::~StreamFileR() { StreamFileR::Close(); }

bool StreamFileR::LocalOpen(const qfilesys::Path& path) {
    Close();
    path_ = path;
    if (!path.empty())
        file_ = std::make_unique<std::ifstream>(path, std::ios_base::in | std::ios_base::binary);
    return OpenStd(file_.get(), nullptr, false);
}

void StreamFileR::Close() {
    StreamStd::Close();
    file_.reset();
    path_.clear();
}

bool StreamFileR::IsOpen() { return file_ && file_->is_open(); }

qfilesys::Path StreamFileR::GetFilePath() { return path_; }

}  // namespace qcore
