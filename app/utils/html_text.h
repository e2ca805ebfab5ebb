#pragma once

#include <QString>

namespace quenmar {

// Replaces the character references of HTML in text by their characters: every
// named reference of HTML's table (the legacy names also without ";") and every
// decimal or hexadecimal numeric one (";" optional). A numeric reference to no
// character (0, a surrogate, beyond U+10FFFF) gives U+FFFD; an "&" that starts no
// reference stays as it is.
QString decodeHtmlReferences(const QString& text);

}  // namespace quenmar
