#pragma once

#include <vector>

#include "utils/smart_enum.h"

namespace quenmar {

// The outside services an integration can name; nothing stores which one it is.
class IntegrationProvider : public SmartEnum {
public:
    static const IntegrationProvider topmeteo;
    static const IntegrationProvider skysight;
    static const IntegrationProvider gpsaerodata;

    static const std::vector<const IntegrationProvider*>& values();
    // Null for a key this app does not know.
    static const IntegrationProvider* fromJson(const QString& key) { return SmartEnum::fromJson(key, values()); }

private:
    explicit IntegrationProvider(const char* key) : SmartEnum(QString::fromUtf8(key)) {}
};

inline const IntegrationProvider IntegrationProvider::topmeteo{"topmeteo"};
inline const IntegrationProvider IntegrationProvider::skysight{"skysight"};
inline const IntegrationProvider IntegrationProvider::gpsaerodata{"gpsaerodata"};

inline const std::vector<const IntegrationProvider*>& IntegrationProvider::values() {
    static const std::vector<const IntegrationProvider*> all{&topmeteo, &skysight, &gpsaerodata};
    return all;
}

}  // namespace quenmar
