/*
 * Checks that isSafeFileName and toSafeFileName agree on one name. Each row gives the verdict and
 * the repaired name, or none when no repair can yield a usable name.
 */
#include "utils/file_name.h"

#include <gtest/gtest.h>

namespace {

// Each separator, drive colon, NUL, line break and each of ? * < > | " becomes one underscore.
// Empty, "." and ".." cannot be repaired. A name that is too long gives none instead of being cut.
// Length counts UTF-8 bytes: 122 "é" are 244 bytes and pass, and one more "a" makes 245 and fails.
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
        // 244 bytes of UTF-8 at most: a volume takes 255 with the hidden name a file is written under first.
        {QString(244, u'a'), true, QString(244, u'a')},
        {QString(122, u'é'), true, QString(122, u'é')},
        {QString(245, u'a'), false, std::nullopt},
        {QString(122, u'é') + u'a', false, std::nullopt},
    };
    // Both functions run on every row, so a safe name must also come back unchanged.
    for (const auto& [name, safe, madeSafe] : cases) {
        EXPECT_EQ(quenmar::isSafeFileName(name), safe) << name.toStdString();
        EXPECT_EQ(quenmar::toSafeFileName(name), madeSafe) << name.toStdString();
    }
}

}  // namespace
