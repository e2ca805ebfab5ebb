#pragma once

#include <fstream>
#include <memory>

#include "qcore/stream_std.h"

namespace qcore {

// Writes a file in binary mode; the file is created, or emptied when it exists.
class QCORE_API StreamFileW : public StreamStd {
public:
    StreamFileW() = default;
    ~StreamFileW() override;

    bool LocalOpen(const qfilesys::Path& path, bool truncate);

    void Close() override;
    bool IsOpen() override;
    qfilesys::Path GetFilePath() override;

private:
    std::unique_ptr<std::ofstream> file_;
    qfilesys::Path path_;
};

}  // namespace qcore
