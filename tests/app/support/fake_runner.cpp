/*
 * Stands in for the runner library inside the test program. Each exported C function records its
 * call in the fake_runner globals and returns the shared result, which a test sets to choose what
 * the runner reports.
 */
#include "support/fake_runner.h"

#include <fstream>

namespace fake_runner {
std::string argumentText;
std::vector<std::string> linkArguments;
int linkCalls = 0;
int result = 0;
int bringToFrontCalls = 0;
int minimizeCalls = 0;
std::function<void()> onMinimize;
}  // namespace fake_runner

extern "C" {
__attribute__((visibility("default"))) int answer_to_everything(void) { return 42; }
__attribute__((visibility("default"))) void answer_callback(void (*)(void)) {}
__attribute__((visibility("default"))) const char* arguments(void) { return fake_runner::argumentText.c_str(); }
__attribute__((visibility("default"))) int create_link(const char* link, const char* target, const char* args,
                                                       const char* workDir, const char* description) {
    fake_runner::linkArguments = {link, target, args, workDir, description};
    ++fake_runner::linkCalls;
    // An empty link path skips the file. Otherwise the file holds the target and the arguments
    // separated by a space, e.g. "app.exe -x".
    if (*link)
        std::ofstream(link) << target << ' ' << args;
    return fake_runner::result;
}
__attribute__((visibility("default"))) int bring_to_front(void) {
    ++fake_runner::bringToFrontCalls;
    return fake_runner::result;
}
__attribute__((visibility("default"))) int minimize(void) {
    ++fake_runner::minimizeCalls;
    // Runs after the count is bumped, so the callback already sees the new minimizeCalls.
    if (fake_runner::onMinimize)
        fake_runner::onMinimize();
    return fake_runner::result;
}
}
