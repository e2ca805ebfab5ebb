/*
 * Parses integers and doubles from trimmed text and formats doubles as version text. Each parser
 * strips one leading sign itself and hands the rest to std::from_chars, which must consume every
 * character. So trailing characters or a second sign give null.
 */
#include "utils/number_text.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quenmar {

std::optional<qint64> readInteger(const QString& text) {
    std::string s = text.trimmed().toStdString();
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    int base = 10;
    // The size check makes a bare "0x" fail as decimal, since from_chars stops at the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.erase(0, 2);
    }
    // Refuses empty text and a second sign, as in "+-5" or "-0x-5".
    if (s.empty() || s[0] == '+' || s[0] == '-')
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    // Hexadecimal texts cover the whole 64 bits, as two's complement.
    if (base == 16)
        return static_cast<qint64>(negative ? 0 - magnitude : magnitude);
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    // A negative text may go one further: "-9223372036854775808" has magnitude limit + 1, and 0 -
    // magnitude casts to the lowest qint64.
    if (magnitude > limit + (negative ? 1 : 0))
        return std::nullopt;
    return negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
}

std::optional<double> readDouble(const QString& text) {
    std::string s = text.trimmed().toStdString();
    if (s == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity" || s == "+Infinity")
        return std::numeric_limits<double>::infinity();
    if (s == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    // Keeps out spellings such as "inf" or "nan" that from_chars would take; only the exact words
    // above name the special values.
    if (s.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return std::nullopt;
    // from_chars takes '-' but not '+', so one leading '+' is dropped here; a second one is
    // refused next.
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    if (s.empty() || s[0] == '+')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

QString versionText(double version) {
    if (std::isnan(version))
        return QStringLiteral("NaN");
    if (std::isinf(version))
        return version > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    QString text = QString::number(version, 'g', QLocale::FloatingPointShortest);
    // Example: 5 formats as "5" and becomes "5.0", 5.01 stays "5.01", and 1e+20 keeps its exponent
    // without ".0".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace quenmar
