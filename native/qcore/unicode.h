#pragma once

#include "qcore/export.h"

namespace qcore::internal {

// Case mapping of single code points (U+0000 to U+024F; others are left as they are).
class QCORE_API Unicode {
public:
    static int toLower(int codePoint);
    static int toUpper(int codePoint);
};

}  // namespace qcore::internal
