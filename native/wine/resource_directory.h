#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace updater {

// Walks a resource section (loaded at virtualAddress) from the root directory to the first
// version resource (type 16, first name, first language) and returns the bytes from the
// start of its data to the end of the section; absent when it is missing or points outside.
std::optional<std::string_view> FindVersionResource(std::string_view section, std::uint32_t virtualAddress);

}  // namespace updater
