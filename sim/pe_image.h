#pragma once

#include <string>

namespace quenmar::sim {

// A minimal 32-bit Windows executable (PE32, Intel 386): a code section whose
// entry point returns at once and a resource section holding one version resource.
struct PeImage {
    static std::string executable(const std::string& versionResource);
};

}  // namespace quenmar::sim
