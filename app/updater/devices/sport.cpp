/*
 * Defines the three sports, each with a key, a display name and an icon asset path, and their
 * fixed order. Device models refer to these instances by reference.
 */
#include "updater/devices/sport.h"

namespace quenmar {

Sport::Sport(QString key, QString displayName, QString iconAsset)
    : SmartEnum(std::move(key)), name(std::move(displayName)), icon(std::move(iconAsset)) {}

const Sport Sport::gliding(QStringLiteral("gliding"), QStringLiteral("Gliding"),
                           QStringLiteral("assets/sport_gliding.svg"));
const Sport Sport::paragliding(QStringLiteral("paragliding"), QStringLiteral("Paragliding"),
                               QStringLiteral("assets/sport_paragliding.svg"));
const Sport Sport::hanggliding(QStringLiteral("hanggliding"), QStringLiteral("Hang gliding"),
                               QStringLiteral("assets/sport_hanggliding.svg"));

const std::vector<const Sport*>& Sport::values() {
    // Only addresses are stored, so the list does not depend on the order in which the statics are
    // constructed.
    static const std::vector<const Sport*> all{&gliding, &paragliding, &hanggliding};
    return all;
}

}  // namespace quenmar
