#include "utils/process_exit.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace quenmar {

namespace {

// At once: no destructor runs, and nothing waits for running updates, timers or
// the volume watcher's thread. The log file is written line by line, so only the
// standard streams hold anything unwritten.
[[noreturn]] void endAtOnce(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

ExitHook& exitHook() {
    static ExitHook hook = endAtOnce;
    return hook;
}

std::vector<BeforeExit*>& beforeExit() {
    static std::vector<BeforeExit*> steps;
    return steps;
}

}  // namespace

void setExitHook(ExitHook hook) { exitHook() = hook ? std::move(hook) : ExitHook(endAtOnce); }

void exitProcess(int code) {
    const std::vector<BeforeExit*>& steps = beforeExit();
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        (*step)->step_();
    exitHook()(code);
}

BeforeExit::BeforeExit(std::function<void()> step) : step_(std::move(step)) { beforeExit().push_back(this); }

BeforeExit::~BeforeExit() { std::erase(beforeExit(), this); }

}  // namespace quenmar
