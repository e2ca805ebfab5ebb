/*
 * Identifies a Tavri by loading TAVRI.nav into the shared info record; both the model code and the
 * serial come from that record after a successful load.
 */
#include "updater/detectors/tavri_detector.h"

#include <QDir>

namespace quenmar {

TavriDetector::TavriDetector(std::shared_ptr<TavriInfoInterface> tavriInfo) : tavriInfo_(std::move(tavriInfo)) {}

QString TavriDetector::tag() const { return QStringLiteral("TavriDetector"); }

std::optional<DeviceInfo> TavriDetector::detect(const QString& drive) {
    if (!tavriInfo_->load(QDir(drive).filePath(QStringLiteral("TAVRI.nav"))))
        return std::nullopt;
    return DeviceInfo{tavriInfo_->type(), tavriInfo_->serial()};
}

}  // namespace quenmar
