#pragma once

#include <string>

#include "qcore/export.h"

namespace qcore {

class QCORE_API StringParser {
public:
    // Swaps the two bytes of every code unit, in place.
    static void SToBE(std::u16string& text);
};

}  // namespace qcore
