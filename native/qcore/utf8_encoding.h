#pragma once

#include "qcore/text_encoding.h"

namespace qcore::internal {

// UTF-8 as the Unicode standard defines it: no overlong forms, no surrogates, nothing above U+10FFFF.
class QCORE_API UTF8Encoding : public TextEncoding {
public:
    const char* canonicalName() const override;
    bool isA(const String& name) const override;
    const CharacterMap& characterMap() const override;
    int convert(const unsigned char* bytes) const override;
    int queryConvert(const unsigned char* bytes, int length) const override;
    int sequenceLength(const unsigned char* bytes, int length) const override;
    int convert(int codePoint, unsigned char* bytes, int length) const override;
};

}  // namespace qcore::internal
