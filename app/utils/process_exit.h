#pragma once

#include <functional>

namespace quenmar {

// How the process ends with an exit code: by default at once, after flushing the
// standard output and error, with no destructor run and no wait for anything
// still under way. Tests install their own to observe it; null restores the default.
using ExitHook = std::function<void(int code)>;
void setExitHook(ExitHook hook);
// Ends the process with code, through the exit hook: the quit, a second instance
// and the self-update end this way.
void exitProcess(int code);

}  // namespace quenmar
