#pragma once

#include <optional>
#include <string>
#include <vector>

namespace updater {

// Runs a program found on PATH with the given argument vector (no shell), its standard
// streams on /dev/null, and waits for it. The exit status, or absent when it could not start.
std::optional<int> RunProgram(const std::vector<std::string>& arguments);

}  // namespace updater
