#pragma once

#include <functional>
#include <string>
#include <vector>

// The runner's six functions, played by the test program (which exports its
// symbols as the runner does) and recording what they were given. A link is made
// as a small file at its path, as the shortcut would be.
namespace fake_runner {
extern std::string argumentText;
extern std::vector<std::string> linkArguments;  // the five texts of the last link
extern int linkCalls;
extern int result;
extern int bringToFrontCalls;
extern int minimizeCalls;
extern std::function<void()> onMinimize;  // what minimising does to the test's window
}  // namespace fake_runner
