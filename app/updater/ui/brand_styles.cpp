/*
 * Builds a brand QFont from a pixel size and weight, with the family BrandFonts gives for that
 * weight; a TextStyle's unset size or weight becomes 14 px and 400.
 */
#include "updater/ui/brand_styles.h"

#include "updater/ui/brand_fonts.h"

namespace quenmar {

QFont BrandStyles::font(int pixelSize, int weight) {
    QFont font(BrandFonts::family(weight));
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QFont BrandStyles::font(const TextStyle& style) {
    return font(style.size.value_or(defaultSize), style.weight.value_or(defaultWeight));
}

}  // namespace quenmar
