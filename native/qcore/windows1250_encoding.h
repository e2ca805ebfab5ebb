#pragma once

#include "qcore/text_encoding.h"

namespace qcore::internal {

// The Windows-1250 code page (Central European). Its five undefined bytes decode to U+FFFE.
class QCORE_API Windows1250Encoding : public TextEncoding {
public:
    static constexpr int kUndefined = 0xFFFE;

    const char* canonicalName() const override;
    bool isA(const String& name) const override;
    const CharacterMap& characterMap() const override;
    int convert(const unsigned char* bytes) const override;
    int queryConvert(const unsigned char* bytes, int length) const override;
    int sequenceLength(const unsigned char* bytes, int length) const override;
    int convert(int codePoint, unsigned char* bytes, int length) const override;
};

}  // namespace qcore::internal
