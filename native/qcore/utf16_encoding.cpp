/*
 * UTF-16 codec for the TextEncoding interface. Byte order reduces to the single flag swapped_:
 * units are copied in machine order and byte-swapped when it is set, both on reading and on
 * writing. Decoding asks for 2 bytes, then 4 when the first unit is a high surrogate, and combine
 * checks that surrogates come paired.
 */
#include "qcore/utf16_encoding.h"

#include <cstring>

#include "qcore/string.h"

namespace qcore::internal {

namespace {

// __BYTE_ORDER__ is the GCC/Clang predefined macro for the target's byte order.
constexpr UTF16Encoding::ByteOrderType kMachineOrder = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                                                           ? UTF16Encoding::BIG_ENDIAN_BYTE_ORDER
                                                           : UTF16Encoding::LITTLE_ENDIAN_BYTE_ORDER;

// Every first byte maps to -2: two bytes must be seen before anything can be said.
constexpr TextEncoding::CharacterMap makeMap() {
    TextEncoding::CharacterMap map{};
    for (int& entry : map)
        entry = -2;
    return map;
}

constexpr TextEncoding::CharacterMap kMap = makeMap();

bool highSurrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool lowSurrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

UTF16Encoding::UTF16Encoding(ByteOrderType byteOrder) { setByteOrder(byteOrder); }

UTF16Encoding::UTF16Encoding(int byteOrderMark) { setByteOrder(byteOrderMark); }

void UTF16Encoding::setByteOrder(ByteOrderType byteOrder) {
    // On a little-endian machine, BIG_ENDIAN_BYTE_ORDER swaps, while LITTLE_ENDIAN_BYTE_ORDER and
    // NATIVE_BYTE_ORDER do not.
    swapped_ = byteOrder != NATIVE_BYTE_ORDER && byteOrder != kMachineOrder;
}

// Any value other than 0xFEFF, including 0xFFFE, means swapped.
void UTF16Encoding::setByteOrder(int byteOrderMark) { swapped_ = byteOrderMark != kByteOrderMark; }

UTF16Encoding::ByteOrderType UTF16Encoding::getByteOrder() const {
    if (!swapped_)
        return kMachineOrder;
    return kMachineOrder == LITTLE_ENDIAN_BYTE_ORDER ? BIG_ENDIAN_BYTE_ORDER : LITTLE_ENDIAN_BYTE_ORDER;
}

const char* UTF16Encoding::canonicalName() const { return "UTF-16"; }

bool UTF16Encoding::isA(const String& name) const { return nameIsOneOf(name, {"UTF-16", "UTF16"}); }

const TextEncoding::CharacterMap& UTF16Encoding::characterMap() const { return kMap; }

std::uint16_t UTF16Encoding::unitAt(const unsigned char* bytes) const {
    std::uint16_t unit;
    std::memcpy(&unit, bytes, sizeof unit);
    return swapped_ ? static_cast<std::uint16_t>(__builtin_bswap16(unit)) : unit;
}

void UTF16Encoding::putUnit(std::uint16_t unit, unsigned char* bytes) const {
    if (swapped_)
        unit = __builtin_bswap16(unit);
    std::memcpy(bytes, &unit, sizeof unit);
}

int UTF16Encoding::combine(std::uint16_t unit, std::uint16_t next) {
    // A low surrogate alone is no character; letting it through would make invalid UTF-8.
    if (lowSurrogate(unit))
        return -1;
    if (!highSurrogate(unit))
        return unit;
    if (!lowSurrogate(next))
        return -1;
    // Example D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((unit & 0x3FF) << 10) + (next & 0x3FF);
}

int UTF16Encoding::convert(const unsigned char* bytes) const {
    const std::uint16_t unit = unitAt(bytes);
    // Reads 4 bytes when the first unit is a high surrogate; the caller must have them.
    return combine(unit, highSurrogate(unit) ? unitAt(bytes + 2) : 0);
}

int UTF16Encoding::queryConvert(const unsigned char* bytes, int length) const {
    // The -2 and -4 results ask callers such as decodeAvailable and TextConverter to retry with
    // that many bytes.
    if (length < 2)
        return -2;
    const std::uint16_t unit = unitAt(bytes);
    if (!highSurrogate(unit))
        return combine(unit, 0);
    if (length < 4)
        return -4;
    return combine(unit, unitAt(bytes + 2));
}

int UTF16Encoding::sequenceLength(const unsigned char* bytes, int length) const {
    if (length < 2)
        return -2;
    // Judged from the first unit alone, so a high surrogate means a step of 4 even if no low
    // surrogate follows.
    return highSurrogate(unitAt(bytes)) ? 4 : 2;
}

int UTF16Encoding::convert(int codePoint, unsigned char* bytes, int length) const {
    // Negative and above-U+10FFFF points report 0, which TextConverter treats as not encodable.
    if (codePoint < 0 || codePoint > 0x10FFFF)
        return 0;
    if (codePoint <= 0xFFFF) {
        // The size is returned even when the buffer is too small, but nothing is written then.
        if (bytes && length >= 2)
            putUnit(static_cast<std::uint16_t>(codePoint), bytes);
        return 2;
    }
    if (bytes && length >= 4) {
        const int offset = codePoint - 0x10000;
        putUnit(static_cast<std::uint16_t>(0xD800 | (offset >> 10)), bytes);
        putUnit(static_cast<std::uint16_t>(0xDC00 | (offset & 0x3FF)), bytes + 2);
    }
    return 4;
}

}  // namespace qcore::internal
