/*
 * Tests NativeApplication against the fake runner, whose globals set the result to return and
 * record what was passed in. Arguments are copied out of the runner, createLink passes five texts
 * with an absent workDir as empty, and window requests return the runner's result unchanged.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "bridge/native_application.h"
#include "support/fake_runner.h"

namespace {

using quenmar::NativeApplication;

TEST(NativeApplication, ArgumentsAreCopiedFromTheRunner) {
    fake_runner::argumentText = "-startup -x";
    NativeApplication application;
    const QString arguments = application.arguments();
    // Changing the runner's text after the call leaves the returned copy untouched.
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
    // The folder exists because the fake writes a file at the link path.
    const QTemporaryDir folder;  // the fake writes the link
    EXPECT_FALSE(application.createLink(QDir(folder.path()).filePath("l"), "t", "a"));
    // Leaving out workDir passes an empty text in the fourth position.
    EXPECT_EQ(fake_runner::linkArguments[3], "");
}

TEST(NativeApplication, WindowRequestsPassTheRunnersResult) {
    NativeApplication application;
    fake_runner::result = 1;
    // Counting from the current value keeps the check independent of earlier calls.
    const int calls = fake_runner::bringToFrontCalls;
    EXPECT_EQ(application.bringToFront(), 1);
    EXPECT_EQ(fake_runner::bringToFrontCalls, calls + 1);
    fake_runner::result = 0;
    EXPECT_EQ(application.minimize(), 0);
}

}  // namespace
