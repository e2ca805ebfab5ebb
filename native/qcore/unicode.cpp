/*
 * Code points inside CharMap's kSize range go through its case tables; negatives and larger values
 * return unchanged.
 */
#include "qcore/unicode.h"

#include "qcore/char_map.h"

namespace qcore::internal {

int Unicode::toLower(int codePoint) {
    return codePoint >= 0 && codePoint < CharMap::kSize ? static_cast<int>(CharMap::LowerCase[codePoint]) : codePoint;
}

int Unicode::toUpper(int codePoint) {
    return codePoint >= 0 && codePoint < CharMap::kSize ? static_cast<int>(CharMap::UpperCase[codePoint]) : codePoint;
}

}  // namespace qcore::internal
