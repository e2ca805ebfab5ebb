#pragma once

#include <QString>
#include <optional>

namespace quenmar {

// Numbers read from text the way the JSON records carry them. White space around
// the number is ignored.

// An optional sign, then decimal digits, or "0x" and hexadecimal digits. Null when
// the text is anything else or does not fit in 64 bits.
std::optional<qint64> readInteger(const QString& text);

// An optional sign, digits with an optional fraction and exponent ("5", ".5",
// "5.", "1e-3"), or "NaN" and "Infinity". Null for anything else.
std::optional<double> readDouble(const QString& text);

// A version number in its shortest decimal form with at least one digit after the
// point, as the log lines show it: 5.0, 5.01, 8.04; "NaN" and
// "Infinity" for what is not a finite number.
QString versionText(double version);

}  // namespace quenmar
