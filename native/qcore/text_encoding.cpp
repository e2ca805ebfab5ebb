/*
 * Default TextEncoding behaviour, the helpers TextIterator relies on, and the static front to the
 * encoding registry. The defaults treat each byte as its own code point, with one-byte sequences,
 * and encode nothing. The static operations all forward to a single TextEncodingManager made on
 * first use.
 */
#include "qcore/text_encoding.h"

#include "qcore/string.h"
#include "qcore/text_encoding_exception.h"
#include "qcore/text_encoding_manager.h"

namespace qcore::internal {

TextEncoding::~TextEncoding() = default;

int TextEncoding::convert(const unsigned char* bytes) const { return *bytes; }

int TextEncoding::queryConvert(const unsigned char* bytes, int) const { return *bytes; }

int TextEncoding::sequenceLength(const unsigned char*, int) const { return 1; }

// Nothing is encodable by default, so TextConverter falls back to its replacement.
int TextEncoding::convert(int, unsigned char*, int) const { return 0; }

// Example, UTF-16 with 3 bytes available and a high surrogate first: given 1 gives -2, given 2
// gives -4, and 4 exceeds 3, so the result is -1.
int TextEncoding::decodeAvailable(const unsigned char* bytes, int available) const {
    if (available <= 0)
        return -1;
    int given = 1;
    int result = queryConvert(bytes, given);
    while (result < -1) {
        const int needed = -result;
        // A request no larger than what was already given would never progress, so it counts as
        // invalid rather than looping.
        if (needed <= given || needed > available)
            return -1;
        given = needed;
        result = queryConvert(bytes, given);
    }
    return result;
}

int TextEncoding::stepLength(const unsigned char* bytes, int available) const {
    const int length = sequenceLength(bytes, available);
    // A non-positive length (more bytes needed to tell) or one past the available bytes gives 1,
    // so an iterator always moves forward and never past its end.
    return length > 0 && length <= available ? length : 1;
}

bool TextEncoding::nameIsOneOf(const String& name, std::initializer_list<const char*> names) {
    for (const char* known : names) {
        if (name.CompareNoCase(known) == 0)
            return true;
    }
    return false;
}

// Exact registered name first, then any encoding whose isA accepts the name.
TextEncoding& TextEncoding::byName(const String& name) {
    Ptr encoding = manager().find(name);
    if (!encoding)
        throw TextEncodingException("Encoding not found");
    return *encoding;
}

TextEncoding::Ptr TextEncoding::find(const String& name) { return manager().find(name); }

void TextEncoding::add(Ptr encoding) { manager().add(std::move(encoding)); }

void TextEncoding::add(Ptr encoding, const String& name) { manager().add(std::move(encoding), name); }

void TextEncoding::remove(const String& name) { manager().remove(name); }

TextEncoding& TextEncoding::global() { return byName(GLOBAL); }

// Returns null when no global encoding was registered; the new one replaces it under the same key.
TextEncoding::Ptr TextEncoding::global(Ptr encoding) {
    Ptr previous = manager().find(GLOBAL);
    manager().add(std::move(encoding), GLOBAL);
    return previous;
}

TextEncodingManager& TextEncoding::manager() {
    // Built on first use (thread-safe) and never destroyed, so that code running during process exit
    // still finds it.
    static TextEncodingManager* const instance = new TextEncodingManager();
    return *instance;
}

}  // namespace qcore::internal
