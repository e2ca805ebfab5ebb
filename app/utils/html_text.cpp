/*
 * Decodes HTML character references in a QString in one pass. Plain characters are copied, and a
 * surrogate pair is always copied whole. At each "&", either the numeric or the named decoder
 * appends what the reference stands for and returns where the text goes on. When the decoder
 * returns nullopt, the "&" is kept as it is. The limited form counts the code points it has
 * produced and stops once it reaches the limit.
 */
#include "utils/html_text.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "utils/html_entity_table.h"

namespace quenmar {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;
constexpr char32_t lastCodePoint = 0x10FFFF;
// The longest name of the table, its ";" included.
constexpr std::size_t longestName = 32;

void appendCodePoint(QString& out, char32_t codePoint) { out.append(QChar::fromUcs4(codePoint)); }

// Answers -1 for anything that is not a digit of base, which is how the numeric loop finds its
// end: 'B' gives 11 in base 16 and -1 in base 10.
int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isAsciiLetterOrDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Binary search that relies on the table being sorted by the same string_view ordering.
// lower_bound finds the first name not below the key, and only an exact match counts.
const HtmlEntity* findEntity(std::string_view name) {
    const auto entities = htmlEntities();
    const auto found =
        std::lower_bound(entities.begin(), entities.end(), name,
                         [](const HtmlEntity& entity, std::string_view key) { return entity.name < key; });
    return found != entities.end() && found->name == name ? &*found : nullptr;
}

// Each decoder starts at the "&" at text[at], appends what the reference stands for
// and answers where the text goes on; nullopt when no reference starts there.

std::optional<qsizetype> decodeNumeric(const QString& text, qsizetype at, QString& out) {
    qsizetype i = at + 2;  // past "&#"
    const bool hexadecimal = i < text.size() && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'));
    if (hexadecimal)
        ++i;
    const int base = hexadecimal ? 16 : 10;
    const qsizetype digits = i;
    char32_t value = 0;
    bool tooLarge = false;
    // Once the value passes U+10FFFF it stops growing, so char32_t cannot wrap, but the remaining
    // digits are still consumed: "&#1114112;" is 0x110000, is marked too large, and yields U+FFFD.
    for (int digit; i < text.size() && (digit = digitValue(text[i], base)) >= 0; ++i) {
        if (!tooLarge)
            value = value * base + char32_t(digit);
        tooLarge = tooLarge || value > lastCodePoint;
    }
    // "&#" or "&#x" with no digit is no reference, so the caller keeps the "&" and copies the rest
    // as text.
    if (i == digits)
        return std::nullopt;
    if (i < text.size() && text[i] == QLatin1Char(';'))
        ++i;
    const bool noCharacter = tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF);
    appendCodePoint(out, noCharacter ? replacementCharacter : value);
    return i;
}

std::optional<qsizetype> decodeNamed(const QString& text, qsizetype at, QString& out) {
    std::string name;
    qsizetype i = at + 1;
    // Only ASCII letters and digits are gathered, so narrowing each one to char loses nothing.
    for (; i < text.size() && name.size() < longestName && isAsciiLetterOrDigit(text[i]); ++i)
        name += char(text[i].unicode());
    const auto append = [&out](const HtmlEntity& entity) {
        appendCodePoint(out, entity.first);
        if (entity.second != 0)
            appendCodePoint(out, entity.second);
    };
    // A name followed by ";" is tried whole first, since every name in the table exists with its
    // ";".
    if (i < text.size() && text[i] == QLatin1Char(';')) {
        if (const HtmlEntity* entity = findEntity(name + ';')) {
            append(*entity);
            return i + 1;
        }
    }
    // A legacy name counts without ";": the longest one the letters begin with.
    for (std::size_t length = name.size(); length > 0; --length) {
        if (const HtmlEntity* entity = findEntity(std::string_view(name).substr(0, length))) {
            append(*entity);
            // Resumes right after the matched letters, so any letters beyond them are copied as
            // text: "&ampx" gives "&" followed by "x".
            return at + 1 + qsizetype(length);
        }
    }
    return std::nullopt;
}

}  // namespace

QString decodeHtmlReferences(const QString& text) {
    // The largest qsizetype as the limit means decoding never stops early.
    return decodeHtmlReferences(text, std::numeric_limits<qsizetype>::max()).text;
}

DecodedHtml decodeHtmlReferences(const QString& text, qsizetype limit) {
    QString out;
    out.reserve(std::min(text.size(), limit));
    qsizetype characters = 0;
    qsizetype i = 0;
    // characters counts code points produced so far. Each iteration adds one, whether for a plain
    // character, a surrogate pair or a reference's first code point.
    for (; i < text.size() && characters < limit; ++characters) {
        if (text[i] != QLatin1Char('&')) {
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            out += QStringView(text).sliced(i, pair ? 2 : 1);
            i += pair ? 2 : 1;
            continue;
        }
        const bool numeric = i + 1 < text.size() && text[i + 1] == QLatin1Char('#');
        const qsizetype before = out.size();
        const std::optional<qsizetype> next = numeric ? decodeNumeric(text, i, out) : decodeNamed(text, i, out);
        if (next) {
            i = *next;
            // A few names stand for two characters; the second may not fit.
            characters +=
                std::count_if(out.cbegin() + before, out.cend(), [](QChar c) { return !c.isLowSurrogate(); }) - 1;
            // This can only be reached when a reference added two code points and the second one
            // went past the limit. With a limit of 3 and 2 code points already out, such a
            // reference brings the count to 3, so its second code point (one unit, or two for a
            // pair) is dropped.
            if (characters == limit) {
                out.chop(out.back().isLowSurrogate() ? 2 : 1);
                return {out, false};
            }
        } else {
            // The lone "&" is copied, and scanning resumes on the very next character, so text
            // after it is still examined.
            out += QLatin1Char('&');
            ++i;
        }
    }
    // whole is false only when the limit stopped the loop with input still left; reaching the
    // limit exactly at the end of the text still counts as whole.
    return {out, i >= text.size()};
}

}  // namespace quenmar
