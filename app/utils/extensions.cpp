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
    // The pattern is ECMAScript's, where \s is any Unicode white space and "."
    // stops at every line terminator; std::regex knows only the ASCII ones, so
    // both are spelt out.
    static const std::wstring space = L"\t\n\v\f\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff";
    static const std::wstring anyInLine = L"[^\n\r\u2028\u2029]";
    static const std::wstring localRun = L"[^<>()[\\]\\\\.,;:" + space + L"@\"]+";
    static const std::wregex pattern(
        L"^((" + localRun + L"(\\." + localRun + L")*)|(\"" + anyInLine +
            L"+\"))@"
            LR"(((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$)",
        std::regex::ECMAScript);
    return std::regex_match(text.toStdWString(), pattern);
}

QString capitalize(const QString& text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

}  // namespace quenmar
