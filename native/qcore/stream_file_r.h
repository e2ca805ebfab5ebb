/*
 * Declares a read-only file stream that keeps its ifstream and path itself and overrides the
 * open-state and path queries to report them.
 */
#pragma once

#include <fstream>
#include <memory>

#include "qcore/stream_std.h"

namespace qcore {

// Reads a file in binary mode.
class QCORE_API StreamFileR : public StreamStd {
public:
    StreamFileR() = default;
    ~StreamFileR() override;

    bool LocalOpen(const qfilesys::Path& path);

    void Close() override;
    bool IsOpen() override;
    qfilesys::Path GetFilePath() override;

private:
    std::unique_ptr<std::ifstream> file_;
    qfilesys::Path path_;
};

}  // namespace qcore
