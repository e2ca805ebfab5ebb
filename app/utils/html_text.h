#pragma once

#include <QString>

namespace quenmar {

// Replaces the character references of HTML in text by their characters: every
// named reference of HTML's table (the legacy names also without ";") and every
// decimal or hexadecimal numeric one (";" optional). A numeric reference to no
// character (0, a surrogate, beyond U+10FFFF) gives U+FFFD; an "&" that starts no
// reference stays as it is.
QString decodeHtmlReferences(const QString& text);

// The first limit characters (code points: a surrogate pair stays whole) of what
// decodeHtmlReferences gives, decoding no further, and whether that was all of it.
struct DecodedHtml {
    QString text;
    bool whole = true;
};
DecodedHtml decodeHtmlReferences(const QString& text, qsizetype limit);

}  // namespace quenmar
