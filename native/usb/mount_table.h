#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace updater {

// One line of /proc/<pid>/mountinfo, with the escapes of its path fields decoded.
struct MountEntry {
    std::string majorMinor;  // of the mounted block device, "8:17"
    std::string root;        // the folder of the file system mounted here ("/" unless a bind mount)
    std::string mountPoint;
};

// The entries in table order; lines that do not have the mountinfo shape are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The kernel writes blank, tab, newline and backslash in paths as "\040"-style octal escapes.
std::string DecodeMountField(std::string_view field);

}  // namespace updater
