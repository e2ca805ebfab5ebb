#include "utils/file_name.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNameTest, OnlyOneComponentThatFatVolumesTakeIsSafe) {
    const struct {
        QString name;
        bool safe;
    } cases[] = {
        {QStringLiteral("alps"), true},
        {QStringLiteral("Alpen Süd.tdb"), true},
        {QStringLiteral(".hidden"), true},
        {QStringLiteral("a..b"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("../x"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("C:x"), false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
        {QStringLiteral("line\nbreak"), false},
        {QStringLiteral("what?"), false},
        {QStringLiteral("a*"), false},
        {QStringLiteral("<a>"), false},
        {QStringLiteral("a|b"), false},
        {QStringLiteral("\"a\""), false},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(quenmar::isSafeFileName(name), safe) << name.toStdString();
}

}  // namespace
