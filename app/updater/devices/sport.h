#pragma once

#include <vector>

#include "utils/smart_enum.h"

namespace quenmar {

// The sport a device model serves.
class Sport : public SmartEnum {
public:
    const QString name;
    // Asset path of the sport's icon.
    const QString icon;

    static const Sport gliding;
    static const Sport paragliding;
    static const Sport hanggliding;

    // In the order the restore wizard offers them.
    static const std::vector<const Sport*>& values();

private:
    Sport(QString key, QString name, QString icon);
};

}  // namespace quenmar
