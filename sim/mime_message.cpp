/*
 * Parses a received mail message into headers, body and nested parts, and decodes RFC 2047 encoded
 * words in header values. parse splits the head from the body at the first blank line and unfolds
 * continuation lines. When Content-Type carries a boundary, it cuts the body at delimiter lines
 * and parses each part recursively; otherwise it undoes the Content-Transfer-Encoding. Field-name
 * lookups ignore case, and text() and attachment() pick parts by whether their Content-Disposition
 * names a file.
 */
#include "sim/mime_message.h"

#include <algorithm>
#include <cctype>

#include "sim/base64.h"

namespace quenmar::sim {

namespace {

// Case-insensitive comparison; each char is cast to unsigned char because std::tolower is
// undefined for negative values.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Trims only spaces and tabs; an all-blank text gives an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The lines of a text, without their CRLF (or LF).
std::vector<std::string_view> lines(std::string_view text) {
    // A final line break adds no empty line ("a\r\nb\r\n" gives "a", "b"), but a blank line in the
    // middle gives an empty view.
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        result.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return result;
}

// A parameter of a structured field ("boundary", "filename"), unquoted; empty when absent.
std::string parameter(std::string_view value, std::string_view name) {
    // Only text after a ';' is searched, so the leading media type is never taken as a parameter;
    // the value runs to the next ';' or the end. Example: `multipart/mixed; boundary="xyz"` gives
    // xyz.
    std::size_t at = 0;
    while ((at = value.find(';', at)) != std::string_view::npos) {
        ++at;
        const auto equals = value.find('=', at);
        if (equals == std::string_view::npos)
            break;
        if (!sameText(trimmed(value.substr(at, equals - at)), name))
            continue;
        std::string found = trimmed(value.substr(equals + 1, value.find(';', equals) - equals - 1));
        if (found.size() >= 2 && found.front() == '"' && found.back() == '"')
            found = found.substr(1, found.size() - 2);
        return found;
    }
    return {};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "=41" becomes 'A' and "=\r\n" is dropped; an '=' followed by neither two hex digits nor CRLF is
// kept literally. Underscores mean blanks only in encoded words, not in bodies.
std::string quotedPrintable(std::string_view text, bool underscoreIsBlank) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && underscoreIsBlank) {
            bytes += ' ';
        } else if (text[i] == '=' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;  // soft line break
        } else if (text[i] == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// Base64 that fails to decode falls back to the raw body; any other or missing encoding passes
// through unchanged.
std::string decodedBody(std::string_view body, std::string_view encoding) {
    if (sameText(trimmed(encoding), "base64"))
        return Base64::decode(body).value_or(std::string(body));
    if (sameText(trimmed(encoding), "quoted-printable"))
        return quotedPrintable(body, false);
    return std::string(body);
}

// "=?charset?B?text?=" or "=?charset?Q?text?="; null when the text is not one.
std::optional<std::string> decodedWord(std::string_view word) {
    // The charset is ignored and the decoded bytes are returned as they are. Eight characters is
    // the shortest possible word: "=?" plus a one-character charset, "?B?" and "?=". Example:
    // "=?UTF-8?Q?caf=C3=A9?=" yields text "caf=C3=A9", decoded by quotedPrintable.
    if (word.size() < 8 || !word.starts_with("=?") || !word.ends_with("?="))
        return std::nullopt;
    const std::string_view inner = word.substr(2, word.size() - 4);
    const auto first = inner.find('?');
    // Requires exactly one encoding letter between the charset's '?' and the text's '?'.
    if (first == std::string_view::npos || first + 2 >= inner.size() || inner[first + 2] != '?')
        return std::nullopt;
    const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(inner[first + 1])));
    const std::string_view text = inner.substr(first + 3);
    if (encoding == 'B')
        return Base64::decode(text);
    if (encoding == 'Q')
        return quotedPrintable(text, true);
    return std::nullopt;
}

}  // namespace

MimeMessage MimeMessage::parse(std::string_view data) {
    MimeMessage message;
    // Without a blank line the whole data is the head and the body is empty.
    const auto separator = data.find("\r\n\r\n");
    const std::string_view head = data.substr(0, separator);
    const std::string_view body = separator == std::string_view::npos ? std::string_view() : data.substr(separator + 4);
    for (const std::string_view line : lines(head)) {
        // A folded line is appended to the previous field with its leading blank kept; lines
        // without a colon are skipped.
        if ((line.starts_with(' ') || line.starts_with('\t')) && !message.headers.empty()) {
            message.headers.back().second += std::string(line);
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        message.headers.emplace_back(std::string(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }

    const std::string boundary = parameter(message.header("Content-Type"), "boundary");
    if (boundary.empty()) {
        message.body = decodedBody(body, message.header("Content-Transfer-Encoding"));
        return message;
    }
    const std::string delimiter = "--" + boundary;
    constexpr auto none = std::string_view::npos;
    std::size_t partStart = none;  // where the part after the last delimiter begins
    // The <= lets a body that ends in CRLF still test the empty line after it.
    for (std::size_t lineStart = 0; lineStart <= body.size();) {
        const std::size_t lineEnd = body.find("\r\n", lineStart);
        const std::string_view line = body.substr(lineStart, lineEnd == none ? none : lineEnd - lineStart);
        const bool closing = line == delimiter + "--";
        if (closing || line == delimiter) {
            // The line break before a delimiter belongs to the delimiter.
            const std::size_t contentEnd = lineStart >= 2 ? lineStart - 2 : 0;
            if (partStart == none)
                message.body = std::string(body.substr(0, contentEnd));
            else
                message.parts.push_back(parse(body.substr(partStart, std::max(contentEnd, partStart) - partStart)));
            if (closing)
                break;
            // The next part starts after the delimiter line's CRLF, or is empty when the delimiter
            // ends the body.
            partStart = lineEnd == none ? body.size() : lineEnd + 2;
        }
        if (lineEnd == none)
            break;
        lineStart = lineEnd + 2;
    }
    return message;
}

std::string MimeMessage::header(std::string_view name) const {
    // Returns the first field whose name matches; later duplicates are ignored.
    for (const auto& [field, value] : headers)
        if (sameText(field, name))
            return value;
    return {};
}

std::size_t MimeMessage::count(std::string_view name) const {
    // Counts fields of that name in any case; a folded field counts once, since parse joined its
    // lines.
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const auto& field) { return sameText(field.first, name); }));
}

std::string MimeMessage::filename() const { return parameter(header("Content-Disposition"), "filename"); }

// Nested multiparts are not descended into; returns null when every part names a file.
const MimeMessage* MimeMessage::text() const {
    if (parts.empty())
        return this;
    for (const MimeMessage& part : parts)
        if (part.filename().empty())
            return &part;
    return nullptr;
}

const MimeMessage* MimeMessage::attachment(std::string_view name) const {
    // File names are compared exactly, case included; the first match wins.
    for (const MimeMessage& part : parts)
        if (part.filename() == name)
            return &part;
    return nullptr;
}

// Example: "=?UTF-8?Q?a?= =?UTF-8?Q?b?=" gives "ab", because the blank between two decoded words
// is dropped. Text other than blanks between words, or before the first word, is kept.
std::string MimeMessage::decodeWords(std::string_view value) {
    constexpr auto none = std::string_view::npos;
    std::string result;
    bool afterWord = false;  // blanks between two encoded words are dropped
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t start = value.find("=?", at);
        const std::size_t charsetEnd = start == none ? none : value.find('?', start + 2);
        const std::size_t end =
            charsetEnd == none || charsetEnd + 3 >= value.size() ? none : value.find("?=", charsetEnd + 3);
        const std::optional<std::string> decoded =
            end == none ? std::nullopt : decodedWord(value.substr(start, end + 2 - start));
        if (!decoded) {
            // An undecodable "=?" is copied with the text before it, and scanning resumes just
            // after it so a later word can still match; with no "=?" left, the rest is copied.
            result += value.substr(at, start == none ? none : start + 2 - at);
            afterWord = false;
            at = start == none ? value.size() : start + 2;
            continue;
        }
        const std::string_view between = value.substr(at, start - at);
        if (!afterWord || between.find_first_not_of(" \t") != none)
            result += between;
        result += *decoded;
        afterWord = true;
        at = end + 2;
    }
    return result;
}

}  // namespace quenmar::sim
