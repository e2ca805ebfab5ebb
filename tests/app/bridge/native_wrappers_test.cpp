#include <gtest/gtest.h>

#include "bridge/native_exe_info.h"

using namespace quenmar;

namespace {

TEST(NativeExeInfo, ReadsTheProductVersionAndKeepsItAfterAFailedLoad) {
    const QString executables = QStringLiteral(QUENMAR_SOURCE_DIR "/tests/native/data/pe/");
    NativeExeInfo info;
    EXPECT_EQ(info.productNumber(), "");
    EXPECT_FALSE(info.load(executables + "missing.exe"));
    ASSERT_TRUE(info.load(executables + "app32.exe"));
    EXPECT_EQ(info.productNumber(), "5.2.1.0");
    EXPECT_FALSE(info.load(executables + "noversion32.exe"));
    EXPECT_EQ(info.productNumber(), "5.2.1.0");
}

}  // namespace
