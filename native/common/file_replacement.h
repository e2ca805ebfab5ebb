#pragma once

#include <string_view>

namespace updater {

// Puts bytes at path whole or not at all: they are written under a hidden temporary
// name beside it, flushed, and renamed over it, so a failed write leaves the old file
// as it was. An existing path that is not a regular file (a link, a FIFO, a device, a
// folder) is left alone and the write fails: nothing is written through a link and
// nothing blocks on opening.
bool ReplaceFile(const char* path, std::string_view bytes);

}  // namespace updater
