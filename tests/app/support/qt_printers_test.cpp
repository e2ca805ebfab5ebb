/*
 * Checks that gtest prints QString, QByteArray and QStringList values as quoted, escaped text,
 * even with an embedded zero byte.
 */
#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(QtPrinters, TextsPrintAsEscapedText) {
    EXPECT_EQ(testing::PrintToString(QStringLiteral("Tavri \"B\"")), R"("Tavri \"B\"")");
    EXPECT_EQ(testing::PrintToString(QByteArray("a\0b", 3)), R"("a\0b")");
    EXPECT_EQ(testing::PrintToString(QStringList{"x", "y"}), R"({ "x", "y" })");
}

}  // namespace
