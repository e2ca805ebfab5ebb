/*
 * Decodes bytes with the source encoding and re-encodes each code point with the target, appending
 * to the destination. Both convert overloads pass every decoded code point, or the replacement in
 * place of an invalid sequence, through append. append applies the optional transform and falls
 * back to the replacement when the target cannot encode the point. The encodings are held by
 * reference and must outlive the converter.
 */
#include "qcore/text_converter.h"

#include "qcore/text_iterator.h"

namespace qcore::internal {

TextConverter::TextConverter(const TextEncoding& source, const TextEncoding& target, int replacement)
    : source_(source), target_(target), replacement_(replacement) {}

void TextConverter::append(int codePoint, std::string& destination, Transform transform) const {
    if (transform)
        codePoint = transform(codePoint);
    unsigned char bytes[8];
    // A result of 0 means the point cannot be encoded, and a count above the 8-byte buffer means
    // nothing usable was written; either way the replacement is tried, and if that fails too,
    // nothing is appended.
    int n = target_.convert(codePoint, bytes, sizeof bytes);
    if (n == 0 || n > static_cast<int>(sizeof bytes))
        n = target_.convert(replacement_, bytes, sizeof bytes);
    if (n > 0 && n <= static_cast<int>(sizeof bytes))
        destination.append(reinterpret_cast<const char*>(bytes), n);
}

int TextConverter::convert(const std::string& source, std::string& destination, Transform transform) const {
    int errors = 0;
    const TextIterator end(source);
    // The end iterator has no encoding; comparison looks only at the position.
    for (TextIterator it(source, source_); it != end; ++it) {
        int codePoint = *it;
        if (codePoint < 0) {
            ++errors;
            codePoint = replacement_;
        }
        append(codePoint, destination, transform);
    }
    return errors;
}

int TextConverter::convert(const void* source, int length, std::string& destination, Transform transform) const {
    if (!source || length <= 0)
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(source);
    int errors = 0;
    // Grows the byte count given to queryConvert until it stops asking for more. For UTF-16: given
    // 1 gives -2; given 2 with a high surrogate gives -4; given 4 gives the code point, and
    // position advances by 4.
    for (int position = 0; position < length;) {
        const int remaining = length - position;
        int given = 1;
        int result = source_.queryConvert(bytes + position, given);
        // Stops when the request does not grow or would run past the remaining bytes, so the loop
        // ends and reads stay inside length.
        while (result < -1 && -result > given && -result <= remaining) {
            given = -result;
            result = source_.queryConvert(bytes + position, given);
        }
        const bool incompleteTail = result < -1;
        if (result < 0) {
            ++errors;
            result = replacement_;
        }
        append(result, destination, transform);
        // One replacement stands for an incomplete tail.
        if (incompleteTail)
            break;
        // An invalid sequence (-1) is skipped by as many bytes as were given for it.
        position += given;
    }
    return errors;
}

}  // namespace qcore::internal
