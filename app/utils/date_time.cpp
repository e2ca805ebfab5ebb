/*
 * Converts between DateTime, which is microseconds since the epoch plus a UTC flag, and Qt times
 * and ISO-8601 text. Qt stops at milliseconds, so each conversion gives Qt the whole milliseconds
 * and carries or prints the last three microsecond digits separately.
 */
#include "utils/date_time.h"

#include <QRegularExpression>
#include <chrono>

namespace quenmar {

namespace {

// Floor division: times before 1970 count back from the epoch.
qint64 floorDiv(qint64 value, qint64 divisor) {
    // Example: -1500 / 1000 gives -1 with remainder -500, and the signs differ, so the result is
    // -2. The leftover microseconds are then 500, not -500.
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Years 0 to 9999 print as four digits, so 7 gives 0007. Other years take a sign and six digits,
// so -5 gives -000005.
QString yearText(int year) {
    if (year >= 0 && year <= 9999)
        return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
           QStringLiteral("%1").arg(std::abs(year), 6, 10, QLatin1Char('0'));
}

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 microseconds, bool utc) { return {microseconds, utc}; }

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int microsecond) {
    const QDateTime time(QDate(year, month, day), QTime(hour, minute, second, microsecond / 1000), Qt::LocalTime);
    return {time.toMSecsSinceEpoch() * 1000 + microsecond % 1000, false};
}

DateTime DateTime::fromQDateTime(const QDateTime& time) {
    return {time.toMSecsSinceEpoch() * 1000, time.timeSpec() == Qt::UTC};
}

DateTime DateTime::now() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count(), false};
}

DateTime DateTime::nowUtc() { return now().toUtc(); }

std::optional<DateTime> DateTime::parse(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-(\d\d)-(\d\d)(?:[T ](\d\d):(\d\d)(?::(\d\d)(?:[.,](\d+))?)? ?([zZ]|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The fraction is padded and cut to six digits: ".5" gives 500000, and ".1234567" gives
    // 123456. Its milliseconds go to QTime, and the remainder is added to the count.
    const int fraction = (match.captured(7) + QStringLiteral("000000")).left(6).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), fraction / 1000);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return DateTime{QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch() * 1000 + fraction % 1000, false};
    int offsetSeconds = 0;
    if (zone.compare(QStringLiteral("z"), Qt::CaseInsensitive) != 0) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        // Example: "+05:30" gives digits 0530, which is 19800 seconds. "+05" gives 18000, because
        // its empty minutes read as 0. The offset is then subtracted to reach UTC.
        offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSeconds = -offsetSeconds;
    }
    const qint64 milliseconds = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds).toMSecsSinceEpoch();
    return DateTime{milliseconds * 1000 + fraction % 1000, true};
}

QDateTime DateTime::toQDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(floorDiv(microseconds_, 1000), utc_ ? Qt::UTC : Qt::LocalTime);
}

QString DateTime::toIsoString() const {
    const QDateTime time = toQDateTime();
    const QDate date = time.date();
    // Formats in the DateTime's own zone, local unless flagged UTC. yearText keeps the sign of
    // years outside 0 to 9999.
    QString text = yearText(date.year()) + time.toString(QStringLiteral("-MM-ddTHH:mm:ss.zzz"));
    // The microseconds past the millisecond, always 0 to 999 thanks to floorDiv, are added as
    // three more digits only when nonzero. For example, 1500 microseconds prints as .001500.
    if (const qint64 extra = microseconds_ - floorDiv(microseconds_, 1000) * 1000; extra != 0)
        text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    if (utc_)
        text += QLatin1Char('Z');
    return text;
}

}  // namespace quenmar
