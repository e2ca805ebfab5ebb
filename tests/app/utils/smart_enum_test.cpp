/*
 * Checks the SmartEnum base class through a two-value Fruit type. Lookup by key goes through
 * fromJson against an explicit list of values, and text and JSON output both give the key. Each
 * test reads the same static instances, so these instances must be built before any test runs.
 */
#include <gtest/gtest.h>

#include "utils/json_utils.h"
#include "utils/smart_enum.h"

namespace {

// The constructor is private, so apple and pear are the only Fruit values, and equality can be
// checked by identity.
class Fruit : public quenmar::SmartEnum {
public:
    const QString displayName;

    static const Fruit apple;
    static const Fruit pear;
    static const std::vector<const Fruit*> values;

private:
    Fruit(QString key, QString name) : SmartEnum(std::move(key)), displayName(std::move(name)) {}
};

const Fruit Fruit::apple(QStringLiteral("apple"), QStringLiteral("Green apple"));
const Fruit Fruit::pear(QStringLiteral("pear"), QStringLiteral("Pear"));
const std::vector<const Fruit*> Fruit::values = {&Fruit::apple, &Fruit::pear};

// Matching is exact. "Apple" fails on case, " apple" fails on the leading space, an empty key
// matches nothing, and the display name "Green apple" is never used for lookup.
TEST(SmartEnum, FromJsonMatchesTheKeyExactly) {
    const struct {
        const char* key;
        const Fruit* expected;
    } cases[] = {
        {"pear", &Fruit::pear}, {"apple", &Fruit::apple}, {"Apple", nullptr}, {" apple", nullptr},
        {"", nullptr},          {"Green apple", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(quenmar::SmartEnum::fromJson(QString::fromUtf8(c.key), Fruit::values), c.expected);
    }
}

TEST(SmartEnum, TwoValuesWithTheKeyRaise) {
    // The same pointer listed twice still counts as two values with one key, so fromJson throws
    // instead of picking one of them.
    const std::vector<const Fruit*> twice = {&Fruit::apple, &Fruit::pear, &Fruit::apple};
    EXPECT_THROW(quenmar::SmartEnum::fromJson(QStringLiteral("apple"), twice), toolkit::Error);
}

TEST(SmartEnum, TextAndJsonFormsAreTheKey) {
    EXPECT_EQ(Fruit::apple.toString(), "apple");
    EXPECT_EQ(Fruit::apple.toJson(), "apple");
    // Building ordered_json from the enum writes its key, so it round-trips through fromJson.
    const quenmar::ordered_json written = {{"fruit", Fruit::apple}};
    EXPECT_EQ(written.dump(), R"({"fruit":"apple"})");
}

TEST(SmartEnum, ValuesAreEqualOnlyToThemselves) {
    EXPECT_TRUE(Fruit::apple == Fruit::apple);
    EXPECT_FALSE(Fruit::apple == Fruit::pear);
}

}  // namespace
