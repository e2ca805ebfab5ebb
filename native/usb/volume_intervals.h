#pragma once

#include <chrono>

namespace updater {

// The kernel signals mount table changes, so the rescan only backs that signal up.
constexpr std::chrono::milliseconds kMountTableRescanInterval{2000};
// A folder of volumes has no signal: rescan often enough to report within a second.
constexpr std::chrono::milliseconds kVolumeFolderRescanInterval{250};

}  // namespace updater
