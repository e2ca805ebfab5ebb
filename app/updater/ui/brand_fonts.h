#pragma once

#include <QString>

namespace quenmar {

// The brand family's three embedded faces, weights 400, 500 and 600. Qt registers
// the 500 and 600 files under families of their own ("Montserrat Medium",
// "Montserrat SemiBold"), so each weight is drawn from the family its file gave.
class BrandFonts {
public:
    // Registers the three faces; only the first call does anything.
    static void load();
    // The family that draws weight: the one registered for the nearest embedded
    // weight, or the brand family's name when that file could not be registered.
    static QString family(int weight);
};

}  // namespace quenmar
