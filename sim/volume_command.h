#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quenmar::sim {

// "quenmar-sim make-volume --model KEY --serial N [options] DIR".
struct VolumeCommand {
    // Throws std::invalid_argument for a bad command line.
    static int run(const std::vector<std::string>& arguments, std::ostream& out);
};

}  // namespace quenmar::sim
