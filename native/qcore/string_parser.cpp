/*
 * Reverses the byte order of each UTF-16 code unit: 0x0041 becomes 0x4100.
 */
#include "qcore/string_parser.h"

namespace qcore {

void StringParser::SToBE(std::u16string& text) {
    for (char16_t& unit : text)
        unit = static_cast<char16_t>(__builtin_bswap16(unit));
}

}  // namespace qcore
