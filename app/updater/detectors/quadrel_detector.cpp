/*
 * Identifies a Quadrel by loading its device info file under system/. A failed load means no
 * match, and anything the loader throws reaches the caller.
 */
#include "updater/detectors/quadrel_detector.h"

#include <QDir>

#include "utils/quadrel_info.h"

namespace quenmar {

namespace {
constexpr int kQuadrelCode = 11;
}

QString QuadrelDetector::tag() const { return QStringLiteral("QuadrelDetector"); }

std::optional<DeviceInfo> QuadrelDetector::detect(const QString& drive) {
    QuadrelInfo info;
    if (!info.load(QDir(drive).filePath(QStringLiteral("system/deviceInfo.fcf"))))
        return std::nullopt;
    return DeviceInfo{kQuadrelCode, info.serial};
}

}  // namespace quenmar
