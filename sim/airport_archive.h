#pragma once

#include <string>
#include <vector>

#include "sim/maker_content.h"

namespace quenmar::sim {

// The ZIP archive of airport files, made in memory. Entry times are fixed so that
// the same entries always give the same bytes and digest.
struct AirportArchive {
    static std::string zip(const std::vector<ArchiveEntry>& entries);
    // The checksum document, as md5sum writes it.
    static std::string digestText(const std::string& archive);
};

}  // namespace quenmar::sim
