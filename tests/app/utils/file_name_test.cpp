#include "utils/file_name.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNameTest, OnlyOneComponentThatFatVolumesTakeIsSafe) {
    const struct {
        QString name;
        bool safe;
        std::optional<QString> madeSafe;
    } cases[] = {
        {QStringLiteral("alps"), true, QStringLiteral("alps")},
        {QStringLiteral("Alpen Süd.tdb"), true, QStringLiteral("Alpen Süd.tdb")},
        {QStringLiteral(".hidden"), true, QStringLiteral(".hidden")},
        {QStringLiteral("a..b"), true, QStringLiteral("a..b")},
        {QString(), false, std::nullopt},
        {QStringLiteral("."), false, std::nullopt},
        {QStringLiteral(".."), false, std::nullopt},
        {QStringLiteral("../x"), false, QStringLiteral(".._x")},
        {QStringLiteral("a/b"), false, QStringLiteral("a_b")},
        {QStringLiteral("a\\b"), false, QStringLiteral("a_b")},
        {QStringLiteral("C:x"), false, QStringLiteral("C_x")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false, QStringLiteral("a_b")},
        {QStringLiteral("line\nbreak"), false, QStringLiteral("line_break")},
        {QStringLiteral("what?"), false, QStringLiteral("what_")},
        {QStringLiteral("a*"), false, QStringLiteral("a_")},
        {QStringLiteral("<a>"), false, QStringLiteral("_a_")},
        {QStringLiteral("a|b"), false, QStringLiteral("a_b")},
        {QStringLiteral("\"a\""), false, QStringLiteral("_a_")},
        {QStringLiteral("/"), false, QStringLiteral("_")},
    };
    for (const auto& [name, safe, madeSafe] : cases) {
        EXPECT_EQ(quenmar::isSafeFileName(name), safe) << name.toStdString();
        EXPECT_EQ(quenmar::toSafeFileName(name), madeSafe) << name.toStdString();
    }
}

}  // namespace
