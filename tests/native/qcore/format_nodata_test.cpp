/*
 * Checks FormatNODATA, which formats like fmt but prints three dashes for an argument equal to
 * -16384, ignoring its width, precision, sign or base. Signed and floating types match by value.
 * Unsigned 32- and 64-bit values match when their bits equal -16384, so 4294950912u (2^32 - 16384)
 * matches while 4294950912LL prints as a number. A lone byte \xE9 in the format string or in a
 * string argument comes out as \xC3\xA9.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "qcore/format_nodata.h"

using qcore::FormatNODATA;

namespace {

// Point has its own formatter forwarding x, and Point{-16384} still prints as a number, so the
// dashes apply only to the built-in number types the cases show.
struct Point {
    int x;
};

}  // namespace

template <>
struct fmt::formatter<Point> : fmt::formatter<int> {
    auto format(const Point& p, format_context& ctx) const { return fmt::formatter<int>::format(p.x, ctx); }
};

TEST(FormatNODATA, NodataValuesPrintAsDashes) {
    struct Case {
        std::string actual;
        std::string expected;
    };
    // Every case is formatted while the array is built, so a throw here would end the test before
    // any comparison; cases that throw are kept in the next test.
    const Case cases[] = {
        {FormatNODATA("{} m", -16384), "--- m"},
        {FormatNODATA("{} m", -16383), "-16383 m"},
        {FormatNODATA("[{:8}]", -16384), "[---]"},
        {FormatNODATA("[{:>+08.3f}]", -16384.0), "[---]"},
        {FormatNODATA("{}", -16384.0), "---"},
        {FormatNODATA("{}", -16384.5), "-16384.5"},
        {FormatNODATA("{}", -16384.0L), "---"},
        {FormatNODATA("{}", -16384.0f), "---"},
        {FormatNODATA("{}", std::nan("")), "nan"},
        {FormatNODATA("{}", static_cast<std::int64_t>(-16384)), "---"},
        {FormatNODATA("{}", 4294950912u), "---"},
        {FormatNODATA("{}", UINT64_C(18446744073709535232)), "---"},
        {FormatNODATA("{}", 4294950912LL), "4294950912"},
        {FormatNODATA("{:x}", -16384), "---"},
        {FormatNODATA("{:x}", -16383), "-3fff"},
        // Dynamic width: numbering stays in step across the dashes.
        {FormatNODATA("{:{}}|{:{}}", -16384, 5, 7, 3), "---|  7"},
        {FormatNODATA("{1}-{0}", 1, -16384), "----1"},
        {FormatNODATA("{} {} {} {}", true, 'c', "text", std::string("str")), "true c text str"},
        {FormatNODATA("{:d}", true), "1"},
        {FormatNODATA("{}", Point{-16384}), "-16384"},
        {FormatNODATA("{}", static_cast<const void*>(reinterpret_cast<void*>(0x1f))), "0x1f"},
        {FormatNODATA("{:*^9}", 42), "***42****"},
        {FormatNODATA("{}", fmt::arg("n", 1)), "1"},
        {FormatNODATA("{n}", fmt::arg("n", 3)), "3"},
        {FormatNODATA("caf\xE9 {}", 1), "caf\xC3\xA9 1"},
        {FormatNODATA("{}", "\xE9"), "\xC3\xA9"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
}

TEST(FormatNODATA, ManyArgumentsAndErrors) {
    EXPECT_EQ(
        FormatNODATA("{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}{}", 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, -16384),
        "1234567890123456---");
    EXPECT_THROW(FormatNODATA("{", 1), fmt::format_error);
    // Too few arguments, or a spec wrong for the type, still throw even when the value is -16384.
    EXPECT_THROW(FormatNODATA("{} {}", -16384), fmt::format_error);
    EXPECT_THROW(FormatNODATA("{:s}", -16384), fmt::format_error);
    EXPECT_THROW(FormatNODATA("{:d}", "x"), fmt::format_error);
    // A null format string gives an empty string instead of a throw.
    EXPECT_EQ(FormatNODATA(nullptr, 1), "");
}
