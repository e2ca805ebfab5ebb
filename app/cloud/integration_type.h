#pragma once

#include <vector>

#include "utils/smart_enum.h"

namespace quenmar {

// The kinds of outside service an account can be connected with; the weather and
// NOTAM rows need the matching one.
class IntegrationType : public SmartEnum {
public:
    static const IntegrationType weather;
    static const IntegrationType notam;

    static const std::vector<const IntegrationType*>& values();
    // Null for a key this app does not know.
    static const IntegrationType* fromJson(const QString& key) { return SmartEnum::fromJson(key, values()); }

private:
    explicit IntegrationType(const char* key) : SmartEnum(QString::fromUtf8(key)) {}
};

inline const IntegrationType IntegrationType::weather{"weather"};
inline const IntegrationType IntegrationType::notam{"notam"};

inline const std::vector<const IntegrationType*>& IntegrationType::values() {
    static const std::vector<const IntegrationType*> all{&weather, &notam};
    return all;
}

}  // namespace quenmar
