#pragma once

#include <QString>
#include <optional>

namespace quenmar {

// A version text with several dots read as one number: everything after the
// first dot is the fraction ("1.2.3" gives 1.23). Null when it does not read.
std::optional<double> tryMultiPointParse(const QString& text);

// Whether the whole text is an e-mail address: a local part of dot-separated
// runs (or a quoted string), "@", then a bracketed IPv4 address or dot-separated
// labels ending in at least two letters.
bool isValidEmail(const QString& text);

// The text with its first character upper-cased ("alps" gives "Alps").
QString capitalize(const QString& text);

}  // namespace quenmar
