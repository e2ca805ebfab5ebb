#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/native_application.h"

// The runner's six functions, played by this test program (which exports its
// symbols as the runner does) and recording what they were given.
namespace fake_runner {
std::string argumentText;
std::vector<std::string> linkArguments;
int result = 0;
int bringToFrontCalls = 0;
}  // namespace fake_runner

extern "C" {
__attribute__((visibility("default"))) int answer_to_everything(void) { return 42; }
__attribute__((visibility("default"))) void answer_callback(void (*)(void)) {}
__attribute__((visibility("default"))) const char* arguments(void) { return fake_runner::argumentText.c_str(); }
__attribute__((visibility("default"))) int create_link(const char* link, const char* target, const char* args,
                                                       const char* workDir, const char* description) {
    fake_runner::linkArguments = {link, target, args, workDir, description};
    return fake_runner::result;
}
__attribute__((visibility("default"))) int bring_to_front(void) {
    ++fake_runner::bringToFrontCalls;
    return fake_runner::result;
}
__attribute__((visibility("default"))) int minimize(void) { return fake_runner::result; }
}

namespace {

using quenmar::NativeApplication;

TEST(NativeApplication, ArgumentsAreCopiedFromTheRunner) {
    fake_runner::argumentText = "-startup -x";
    NativeApplication application;
    const QString arguments = application.arguments();
    fake_runner::argumentText = "changed";
    EXPECT_EQ(arguments, "-startup -x");
}

TEST(NativeApplication, CreateLinkPassesFiveTextsAndTakesOnlyOneAsTrue) {
    NativeApplication application;
    fake_runner::result = 1;
    EXPECT_TRUE(application.createLink("/s/Quenmar.lnk", "/opt/quenmar-ü", "-startup", "/opt"));
    EXPECT_EQ(fake_runner::linkArguments,
              (std::vector<std::string>{"/s/Quenmar.lnk", "/opt/quenmar-\xc3\xbc", "-startup", "/opt", ""}));
    fake_runner::result = 2;
    EXPECT_FALSE(application.createLink("l", "t", "a"));
    EXPECT_EQ(fake_runner::linkArguments[3], "");
}

TEST(NativeApplication, WindowRequestsPassTheRunnersResult) {
    NativeApplication application;
    fake_runner::result = 1;
    const int calls = fake_runner::bringToFrontCalls;
    EXPECT_EQ(application.bringToFront(), 1);
    EXPECT_EQ(fake_runner::bringToFrontCalls, calls + 1);
    fake_runner::result = 0;
    EXPECT_EQ(application.minimize(), 0);
}

}  // namespace
