#pragma once

#include <cstdint>

#include "qcore/text_encoding.h"

namespace qcore::internal {

// UTF-16 in either byte order.
class QCORE_API UTF16Encoding : public TextEncoding {
public:
    enum ByteOrderType {
        BIG_ENDIAN_BYTE_ORDER = 0,
        LITTLE_ENDIAN_BYTE_ORDER = 1,
        NATIVE_BYTE_ORDER = 2,
    };
    static constexpr int kByteOrderMark = 0xFEFF;

    explicit UTF16Encoding(ByteOrderType byteOrder = NATIVE_BYTE_ORDER);
    // From a byte-order mark as read in the machine's order: 0xFEFF means the machine's order.
    explicit UTF16Encoding(int byteOrderMark);

    void setByteOrder(ByteOrderType byteOrder);
    void setByteOrder(int byteOrderMark);
    ByteOrderType getByteOrder() const;

    const char* canonicalName() const override;
    bool isA(const String& name) const override;
    const CharacterMap& characterMap() const override;
    int convert(const unsigned char* bytes) const override;
    int queryConvert(const unsigned char* bytes, int length) const override;
    int sequenceLength(const unsigned char* bytes, int length) const override;
    int convert(int codePoint, unsigned char* bytes, int length) const override;

private:
    std::uint16_t unitAt(const unsigned char* bytes) const;
    void putUnit(std::uint16_t unit, unsigned char* bytes) const;
    // The code point of a unit followed by `next` (ignored unless `unit` is a high surrogate), or -1.
    static int combine(std::uint16_t unit, std::uint16_t next);

    // Set when code units are stored in the opposite of the machine's byte order.
    bool swapped_ = false;
};

}  // namespace qcore::internal
