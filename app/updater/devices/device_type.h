#pragma once

#include <optional>
#include <vector>

#include "updater/devices/sport.h"
#include "utils/smart_enum.h"

namespace quenmar {

// One device model: how it is recognised (code), where its software version is
// listed (versionKey), what the restore writes (mockExe) and how it is shown.
class DeviceType : public SmartEnum {
public:
    const QString name;
    // The application that runs on the device; absent for models without one.
    const std::optional<QString> appName;
    const QString versionKey;
    const int code;
    // Asset path of the restore's placeholder application; absent for Drovo and Quadrel.
    const std::optional<QString> mockExe;
    const QString picture;
    const Sport& sport;

    static const DeviceType tavriA;
    static const DeviceType tavriB;
    static const DeviceType tavriC;
    static const DeviceType tavriD;
    static const DeviceType tavriF;
    static const DeviceType tavriG;
    static const DeviceType tavriH;
    static const DeviceType tavriJ;
    static const DeviceType tavriE;
    static const DeviceType drovo;
    static const DeviceType quadrel;

    // All models; identification searches them front to back.
    static const std::vector<const DeviceType*>& values();
    // The Tavri family: every family-dependent step tests membership here.
    static const std::vector<const DeviceType*>& tavriModels();
    bool isTavri() const;

private:
    DeviceType(QString key, QString name, std::optional<QString> appName, QString versionKey, int code,
               std::optional<QString> mockExe, QString picture, const Sport& sport);
};

}  // namespace quenmar
