/*
 * Registers the three Montserrat weights from embedded font assets once, on first use. It then
 * maps any requested weight to the family name of the nearest registered face. A face that cannot
 * be registered uses BrandStyles::fontFamily instead.
 */
#include "updater/ui/brand_fonts.h"

#include <QFontDatabase>
#include <array>
#include <cstdlib>

#include "updater/ui/brand_styles.h"
#include "utils/asset_loader.h"
#include "utils/log.h"

namespace quenmar {

namespace {

struct Face {
    int weight;
    QString family;
};

QString registerFace(int weight) {
    const QString asset = QStringLiteral("assets/fonts/montserrat-latin-%1-normal.woff").arg(weight);
    const std::optional<QByteArray> bytes = AssetLoader::read(asset);
    // addApplicationFontFromData returns -1 on failure, and missing bytes take the same path.
    const int id = bytes ? QFontDatabase::addApplicationFontFromData(*bytes) : -1;
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        log().emoji(marker::start, QStringLiteral("Font ") + asset + QStringLiteral(" could not be registered"));
        return BrandStyles::fontFamily;
    }
    return families.first();
}

const std::array<Face, 3>& faces() {
    // A function-local static is initialised once, on the first call.
    static const std::array<Face, 3> registered{Face{400, registerFace(400)}, Face{500, registerFace(500)},
                                                Face{600, registerFace(600)}};
    return registered;
}

}  // namespace

// Forces registration early, so the first styled text does not pay for it.
void BrandFonts::load() { faces(); }

QString BrandFonts::family(int weight) {
    const Face* nearest = &faces().front();
    for (const Face& face : faces()) {
        // The strict comparison keeps the earlier, lighter face on a tie: 450 gives 400, and 700
        // gives 600.
        if (std::abs(face.weight - weight) < std::abs(nearest->weight - weight))
            nearest = &face;
    }
    return nearest->family;
}

}  // namespace quenmar
