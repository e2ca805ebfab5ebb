#include "utils/extensions.h"

#include <regex>

#include "utils/number_text.h"

namespace quenmar {

std::optional<double> tryMultiPointParse(const QString& text) {
    if (const auto number = readDouble(text))
        return number;
    const auto firstDot = text.indexOf(QLatin1Char('.'));
    if (firstDot < 0)
        return std::nullopt;
    return readDouble(text.left(firstDot + 1) + text.mid(firstDot + 1).remove(QLatin1Char('.')));
}

bool isValidEmail(const QString& text) {
    // The regex engine recurses once per character, so a pasted text of some ten
    // thousand characters would overflow the stack. No address comes near this.
    constexpr qsizetype longestChecked = 1024;
    if (text.size() > longestChecked)
        return false;
    static const std::wregex pattern(
        LR"(^(([^<>()[\]\\.,;:\s@\"]+(\.[^<>()[\]\\.,;:\s@\"]+)*)|(\".+\"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$)",
        std::regex::ECMAScript);
    return std::regex_match(text.toStdWString(), pattern);
}

}  // namespace quenmar
