/*
 * Defines the eleven device models and the two ordered lists that the rest of the engine searches.
 * Each model joins a display name, an optional application name, the key under which its version
 * is listed, its code, an optional placeholder asset, a picture and a sport. Models are only built
 * here, because the constructor is private, so each model exists once and is compared by address.
 * Several models share one string constant: C, F, G, H and J read the same version key and
 * placeholder.
 */
#include "updater/devices/device_type.h"

#include <algorithm>

namespace quenmar {

// Each argument is moved into its const field. The sport is bound by reference, not copied, so a
// model's sport can be compared by address with Sport::gliding and the others.
DeviceType::DeviceType(QString key, QString displayName, std::optional<QString> application, QString version,
                       int typeCode, std::optional<QString> placeholder, QString pictureAsset, const Sport& modelSport)
    : SmartEnum(std::move(key)),
      name(std::move(displayName)),
      appName(std::move(application)),
      versionKey(std::move(version)),
      code(typeCode),
      mockExe(std::move(placeholder)),
      picture(std::move(pictureAsset)),
      sport(modelSport) {}

namespace {
// These are defined above the models, so within this file they are initialized before the models
// that copy them.
const QString kTavriVersion = QStringLiteral("current_version_tavri");
const QString kTavriCVersion = QStringLiteral("current_version_tavriC");
const QString kKivaraX = QStringLiteral("mKivara X");
const QString kMockGlider = QStringLiteral("assets/mock_glider.bin");
const QString kMockPara = QStringLiteral("assets/mock_para.bin");
const QString kPictureB = QStringLiteral("assets/device_tavriB.png");
const QString kPictureF = QStringLiteral("assets/device_tavriF.png");
const QString kPictureH = QStringLiteral("assets/device_tavriH.png");
}  // namespace

// clang-format off
const DeviceType DeviceType::tavriA(QStringLiteral("tavriA"), QStringLiteral("Tavri"), std::nullopt, kTavriVersion, 1, kMockGlider, kPictureB, Sport::gliding);
// Tavri B differs from Tavri A only in key, name, application and code; it has the same version
// key, placeholder, picture and sport.
const DeviceType DeviceType::tavriB(QStringLiteral("tavriB"), QStringLiteral("Tavri B"), QStringLiteral("mKivara"), kTavriVersion, 2, kMockGlider, kPictureB, Sport::gliding);
// C, F, G, H and J share the application name, the version key and the paragliding placeholder.
// They differ in key, name, code and picture.
const DeviceType DeviceType::tavriC(QStringLiteral("tavriC"), QStringLiteral("Tavri C"), kKivaraX, kTavriCVersion, 3, kMockPara, kPictureB, Sport::paragliding);
const DeviceType DeviceType::tavriD(QStringLiteral("tavriD"), QStringLiteral("Tavri D"), QStringLiteral("mKivara Y"), QStringLiteral("current_version_tavriD"), 4, QStringLiteral("assets/mock_tavriD.bin"), kPictureF, Sport::gliding);
const DeviceType DeviceType::tavriF(QStringLiteral("tavriF"), QStringLiteral("Tavri F"), kKivaraX, kTavriCVersion, 6, kMockPara, kPictureF, Sport::paragliding);
const DeviceType DeviceType::tavriG(QStringLiteral("tavriG"), QStringLiteral("Tavri G"), kKivaraX, kTavriCVersion, 7, kMockPara, kPictureF, Sport::paragliding);
const DeviceType DeviceType::tavriH(QStringLiteral("tavriH"), QStringLiteral("Tavri H"), kKivaraX, kTavriCVersion, 9, kMockPara, kPictureH, Sport::paragliding);
const DeviceType DeviceType::tavriJ(QStringLiteral("tavriJ"), QStringLiteral("Tavri J"), kKivaraX, kTavriCVersion, 10, kMockPara, kPictureH, Sport::paragliding);
// Tavri E is the only hang-gliding model, with its own version key, placeholder and picture.
const DeviceType DeviceType::tavriE(QStringLiteral("tavriE"), QStringLiteral("Tavri E"), QStringLiteral("mKivara Z"), QStringLiteral("current_version_tavriE"), 5, QStringLiteral("assets/mock_tavriE.bin"), QStringLiteral("assets/device_tavriE.png"), Sport::hanggliding);
// Drovo and Quadrel have no application and no placeholder, so the restore's writeDeviceFiles
// throws for them before writing anything.
const DeviceType DeviceType::drovo(QStringLiteral("drovo"), QStringLiteral("Drovo"), std::nullopt, QStringLiteral("current_version_drovo"), 8, std::nullopt, QStringLiteral("assets/device_drovo.png"), Sport::paragliding);
const DeviceType DeviceType::quadrel(QStringLiteral("quadrel"), QStringLiteral("Quadrel"), std::nullopt, QStringLiteral("current_version_quadrel"), 11, std::nullopt, QStringLiteral("assets/device_quadrel.png"), Sport::paragliding);
// clang-format on

// Tavri E (code 5) stands after codes 6 to 10: the order is part of the table.
const std::vector<const DeviceType*>& DeviceType::values() {
    // Only addresses are stored, so building the list does not depend on the models having been
    // constructed yet. Codes 1 to 11 each appear once.
    static const std::vector<const DeviceType*> all{&tavriA, &tavriB, &tavriC, &tavriD, &tavriF, &tavriG,
                                                    &tavriH, &tavriJ, &tavriE, &drovo,  &quadrel};
    return all;
}

const std::vector<const DeviceType*>& DeviceType::tavriModels() {
    // This is values() without its last two entries, Drovo and Quadrel, in the same order.
    static const std::vector<const DeviceType*> tavri{&tavriA, &tavriB, &tavriC, &tavriD, &tavriF,
                                                      &tavriG, &tavriH, &tavriJ, &tavriE};
    return tavri;
}

bool DeviceType::isTavri() const {
    const auto& tavri = tavriModels();
    // Membership is tested by address: DeviceType::tavriE.isTavri() is true,
    // DeviceType::drovo.isTavri() is false.
    return std::find(tavri.begin(), tavri.end(), this) != tavri.end();
}

}  // namespace quenmar
