#include <gtest/gtest.h>
#include <unistd.h>

#include <QScopeGuard>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "utils/process_exit.h"

namespace {

// The real hook, in a child process: what waits in the standard output's buffer
// is written, and the process ends there with the code, running neither exit
// handlers nor destructors (which would print after it).
TEST(ExitProcess, FlushesTheStandardStreamsAndEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs(" exit handler ran", stderr); });
            struct Destructed {
                ~Destructed() { std::fputs(" destructor ran", stderr); }
            } local;
            // Standard output goes where the test reads standard error, with the
            // text held in its buffer (no line end).
            dup2(STDERR_FILENO, STDOUT_FILENO);
            std::fputs("written before the end", stdout);
            quenmar::exitProcess(0);
        },
        ::testing::ExitedWithCode(0), "written before the end$");
}

// As destructors would run: what was set up first (the single-instance lock) goes
// last, after the records written at the end.
TEST(ExitProcess, RunsTheStepsBeforeExitLastRegisteredFirst) {
    QStringList ran;
    quenmar::setExitHook([&ran](int code) { ran.append(QStringLiteral("exit %1").arg(code)); });
    const auto restore = qScopeGuard([] { quenmar::setExitHook(nullptr); });
    const quenmar::BeforeExit lock([&ran] { ran.append(QStringLiteral("lock")); });
    {
        const quenmar::BeforeExit gone([&ran] { ran.append(QStringLiteral("gone")); });
    }
    const quenmar::BeforeExit record([&ran] { ran.append(QStringLiteral("record")); });
    quenmar::exitProcess(3);
    EXPECT_EQ(ran, (QStringList{"record", "lock", "exit 3"}));
}

}  // namespace
