#pragma once

#include <string>
#include <vector>

// The runner's six functions, played by the test program (which exports its
// symbols as the runner does) and recording what they were given.
namespace fake_runner {
extern std::string argumentText;
extern std::vector<std::string> linkArguments;  // the five texts of the last link
extern int linkCalls;
extern int result;
extern int bringToFrontCalls;
}  // namespace fake_runner
