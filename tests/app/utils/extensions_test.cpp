/*
 * Table-driven checks of two text helpers: version texts turned into one number, and e-mail
 * addresses accepted or refused. Each row is traced by its input text, so a failing row names
 * itself.
 */
#include <gtest/gtest.h>

#include "utils/extensions.h"

namespace {

// The rows fix the rules: the first dot is the decimal point and later dots are dropped, so
// "10.5.12" gives 10.512. Empty pieces count for nothing ("1..2" gives 1.2, ".5.1" gives 0.51).
// Surrounding blanks are ignored, and any non-digit piece gives no number.
TEST(TryMultiPointParse, VersionTexts) {
    const struct {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"1.2.3", 1.23}, {"10.5.12", 10.512}, {"2.31", 2.31},        {"7", 7.0},         {"1..2", 1.2},
        {".5.1", 0.51},  {" 3.4 ", 3.4},      {"abc", std::nullopt}, {"", std::nullopt}, {"1.2.x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Optionals of double compare exactly, so a parsed number must equal the literal's double
        // bit for bit.
        EXPECT_EQ(quenmar::tryMultiPointParse(QString::fromUtf8(c.text)), c.number);
    }
}

// Quoted local parts and bracketed address domains pass. A one-label domain, a one-letter last
// label, a dot before "@", a doubled "@" and an underscore in the domain are refused. Case does
// not matter.
TEST(IsValidEmail, Addresses) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"pilot@example.com", true},
        {"first.last@mail.example.org", true},
        {"pilot@[192.168.0.1]", true},
        {"\"odd person\"@example.com", true},
        {"pilot-1+tag@sub-domain.example.aero", true},
        {"pilot@localhost", false},
        {"pilot@example.c", false},
        {"pi lot@example.com", false},
        {"pilot.@example.com", false},
        {"pilot@@example.com", false},
        {"pilot@exa_mple.com", false},
        {"Pilot@Example.COM", true},
        {"", false},
        // Unicode white space and line terminators count as in ECMAScript.
        {"pil\xc3\xb6t@example.com", true},
        {"pilot\xc2\xa0x@example.com", false},             // no-break space
        {"pilot\xe3\x80\x80@example.com", false},          // ideographic space
        {"pi\xef\xbb\xbflot@example.com", false},          // zero-width no-break space
        {"\"odd\xe2\x80\xa8person\"@example.com", false},  // line separator in a quoted local part
        {"\"odd\rperson\"@example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quenmar::isValidEmail(QString::fromUtf8(c.text)), c.valid);
    }
}

// A 1000-character local part still passes, so length alone does not refuse it at that size. The
// 200000-character text must come back false rather than end the process.
TEST(IsValidEmail, APastedHugeTextIsRejectedWithoutOverflowingTheStack) {
    EXPECT_TRUE(quenmar::isValidEmail(QString(1000, QLatin1Char('a')) + QStringLiteral("@example.com")));
    EXPECT_FALSE(quenmar::isValidEmail(QString(200000, QLatin1Char('a')) + QStringLiteral("@example.com")));
}

}  // namespace
