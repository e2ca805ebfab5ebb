#include "toolkit/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QScopeGuard>
#include <cstring>
#include <optional>

#include "support/pump.h"
#include "utils/process_exit.h"

namespace {

// Raised in this process: the handler only wakes the loop, and the quit runs there,
// ending the process through the same exit as the menu's quit (the test's exit hook
// stands in for the end).
TEST(QuitSignals, EachSignalToEndRunsTheQuitOnTheLoop) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        std::optional<int> code;
        quenmar::setExitHook([&](int exitCode) { code = exitCode; });
        const auto unhook = qScopeGuard([] { quenmar::setExitHook({}); });
        const toolkit::QuitSignals quitSignals([] { quenmar::exitProcess(0); });

        ASSERT_EQ(::raise(number), 0);
        EXPECT_FALSE(code) << "the quit ran inside the handler";
        ASSERT_TRUE(testing_support::pumpUntil([&] { return code.has_value(); }));
        EXPECT_EQ(*code, 0);
    }
}

// A quit that never comes to run (a loop that hangs): the second signal ends the
// process with its own action.
TEST(QuitSignals, ASecondSignalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const toolkit::QuitSignals quitSignals([] {});
            ::raise(SIGTERM);
            ::raise(SIGINT);
        },
        testing::KilledBySignal(SIGINT), "");
}

}  // namespace
