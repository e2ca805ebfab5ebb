#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace quenmar {

// A point in time to the microsecond, held either as UTC or as local time: the
// form it is shown and written in. QDateTime stops at the millisecond, and the
// record files keep the cloud's microseconds.
class DateTime {
public:
    static DateTime fromMicrosecondsSinceEpoch(qint64 microseconds, bool utc = false);
    // Local time of the platform's time-zone rules; a time that the clocks skip
    // moves forward as QDateTime moves it.
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int microsecond = 0);
    static DateTime fromQDateTime(const QDateTime& time);
    static DateTime now();
    static DateTime nowUtc();
    // ISO-8601: a date, optionally a time (after "T" or a blank) with seconds, a
    // fraction (digits past the microsecond are dropped) and a zone ("Z" or a
    // signed offset). With a zone the time is UTC, else local; null for other texts.
    static std::optional<DateTime> parse(const QString& text);

    qint64 microsecondsSinceEpoch() const { return microseconds_; }
    bool isUtc() const { return utc_; }
    DateTime toUtc() const { return {microseconds_, true}; }
    DateTime toLocal() const { return {microseconds_, false}; }
    // To the millisecond.
    QDateTime toQDateTime() const;
    // Extended form with milliseconds, three more digits when the microseconds are
    // not 0, and "Z" for UTC: 2021-05-01T10:00:00.000Z, 2021-05-01T12:00:00.000250.
    QString toIsoString() const;

    bool isBefore(const DateTime& other) const { return microseconds_ < other.microseconds_; }
    bool isAfter(const DateTime& other) const { return microseconds_ > other.microseconds_; }
    // The same instant in the same form.
    bool operator==(const DateTime& other) const = default;

private:
    DateTime(qint64 microseconds, bool utc) : microseconds_(microseconds), utc_(utc) {}

    qint64 microseconds_;
    bool utc_;
};

}  // namespace quenmar
