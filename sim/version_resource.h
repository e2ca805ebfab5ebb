#pragma once

#include <string>

namespace quenmar::sim {

// A Windows version resource (VS_VERSIONINFO) with the US English, Unicode
// string table 040904B0 and its translation entry.
struct VersionResource {
    std::string productVersion;  // also the file version
    std::string internalName;
    std::string productName;
    std::string companyName = "Quenmar";

    std::string bytes() const;
};

}  // namespace quenmar::sim
