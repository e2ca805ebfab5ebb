#pragma once

#include <functional>

namespace quenmar {

// How the process ends with an exit code: by default at once, after flushing the
// standard output and error, with no destructor run and no wait for anything
// still under way. Tests install their own to observe it; null restores the default.
using ExitHook = std::function<void(int code)>;
void setExitHook(ExitHook hook);
// Ends the process with code, through the exit hook, once the steps registered
// with BeforeExit have run: the quit, a second instance and the self-update end
// this way.
void exitProcess(int code);

// Registers step for as long as this lives: exitProcess runs it on the loop before
// the process ends, for what is held in memory and written in batches (a record) and
// what no destructor lets go of (the single-instance lock). The steps run last
// registered first, as destructors would: what was set up first goes last.
class BeforeExit {
public:
    explicit BeforeExit(std::function<void()> step);
    ~BeforeExit();
    BeforeExit(const BeforeExit&) = delete;
    BeforeExit& operator=(const BeforeExit&) = delete;

private:
    friend void exitProcess(int code);
    std::function<void()> step_;
};

}  // namespace quenmar
