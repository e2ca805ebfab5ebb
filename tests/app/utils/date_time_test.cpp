/*
 * Checks that DateTime reads and writes its record form and compares instants, with the time zone
 * pinned to Paris. Each case parses a text and checks the ISO text it writes back and whether it
 * is UTC; it then checks that this text parses again to an equal value. A case with a null written
 * form must not parse.
 */
#include "utils/date_time.h"

#include <gtest/gtest.h>

#include "support/pinned_time_zone.h"

namespace {

using quenmar::DateTime;

TEST(DateTimeTest, ReadsAndWritesTheRecordForm) {
    const testing_support::PinnedTimeZone zone("Europe/Paris");
    struct Case {
        const char* text;
        const char* written;  // null: the text does not read
        bool utc;
    };
    // The fraction is written with at least milliseconds and at most microseconds, so .12 is
    // written as .120 and .000250 keeps all six digits. An offset is turned into UTC, so
    // 12:30+02:30 becomes 10:00Z. A text with neither Z nor an offset stays local and is not UTC.
    // Years before 1900 read too.
    const Case cases[] = {
        {"2021-05-01T10:00:00Z", "2021-05-01T10:00:00.000Z", true},
        {"2021-05-01T10:00:00.12Z", "2021-05-01T10:00:00.120Z", true},
        {"2021-05-01T10:00:00.123456Z", "2021-05-01T10:00:00.123456Z", true},
        {"2021-05-01T10:00:00.000250Z", "2021-05-01T10:00:00.000250Z", true},
        {"2021-05-01T10:00:00.1234567Z", "2021-05-01T10:00:00.123456Z", true},  // past the microsecond: dropped
        {"2021-05-01T12:30:00+02:30", "2021-05-01T10:00:00.000Z", true},
        {"2021-05-01T12:00:00.000250", "2021-05-01T12:00:00.000250", false},
        {"2021-05-01 12:00", "2021-05-01T12:00:00.000", false},
        {"2021-05-01", "2021-05-01T00:00:00.000", false},
        {"1899-12-31T23:59:59.999999", "1899-12-31T23:59:59.999999", false},
        {"2021-13-01T10:00:00Z", nullptr, false},
        {"yesterday", nullptr, false},
        {"", nullptr, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const std::optional<DateTime> time = DateTime::parse(QString::fromUtf8(test.text));
        if (!test.written) {
            EXPECT_FALSE(time);
            continue;
        }
        ASSERT_TRUE(time);
        EXPECT_EQ(time->toIsoString().toStdString(), test.written);
        EXPECT_EQ(time->isUtc(), test.utc);
        // Round trip: the written text must parse back to an equal DateTime, including its UTC
        // flag.
        EXPECT_EQ(DateTime::parse(time->toIsoString()), time);
    }
}

TEST(DateTimeTest, ComparesInstantsWhateverTheirForm) {
    const testing_support::PinnedTimeZone zone("Europe/Paris");
    const DateTime utc = *DateTime::parse(QStringLiteral("2021-05-01T10:00:00Z"));
    const DateTime local = DateTime::local(2021, 5, 1, 12);  // summer time: UTC + 2
    EXPECT_EQ(local.microsecondsSinceEpoch(), utc.microsecondsSinceEpoch());
    // The two hold the same instant in different forms. Equality sees the difference, while
    // isAfter and isBefore treat them as the same moment.
    EXPECT_NE(local, utc);
    EXPECT_EQ(local.toUtc(), utc);
    EXPECT_FALSE(local.isAfter(utc) || local.isBefore(utc));
    // true makes the value UTC. One microsecond later is written with all six fraction digits.
    const DateTime later = DateTime::fromMicrosecondsSinceEpoch(utc.microsecondsSinceEpoch() + 1, true);
    EXPECT_TRUE(later.isAfter(utc));
    EXPECT_TRUE(utc.isBefore(later));
    EXPECT_EQ(later.toIsoString(), QStringLiteral("2021-05-01T10:00:00.000001Z"));
}

}  // namespace
