/*
 * Identifies a Drovo volume by loading its info file together with the first settings file at the
 * root. A match reports the fixed model code and the serial read by the loader. Any exception
 * thrown while loading is logged and counts as no match, so no error reaches the caller.
 */
#include "updater/detectors/drovo_detector.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "toolkit/error.h"
#include "utils/drovo_info.h"
#include "utils/log.h"

namespace quenmar {

namespace {

constexpr int kDrovoCode = 8;

// The first root entry, in listing order, named "drq…xml" (case-sensitive); empty
// when there is none.
QString findSettingsFile(const QString& drive) {
    if (!QFileInfo(drive).isDir())
        return QString();
    const QDir root(drive);
    // Unsorted, so "first" means the file system's own listing order; hidden and system entries
    // are included.
    const QStringList entries =
        root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : entries) {
        if (name.startsWith(QStringLiteral("drq")) && name.endsWith(QStringLiteral(".xml")))
            return root.filePath(name);
    }
    return QString();
}

}  // namespace

QString DrovoDetector::tag() const { return QStringLiteral("DrovoDetector"); }

std::optional<DeviceInfo> DrovoDetector::detect(const QString& drive) {
    const QString infoPath = QDir(drive).filePath(QStringLiteral("info.txt"));
    try {
        DrovoInfo info;
        if (!info.load(infoPath, findSettingsFile(drive)))
            return std::nullopt;
        return DeviceInfo{kDrovoCode, info.serial};
    } catch (...) {
        const QString error = toolkit::describeError(std::current_exception()).text;
        log().emoji(marker::devices, QStringLiteral("Unreadable Drovo files on %1: %2").arg(drive, error));
        return std::nullopt;
    }
}

}  // namespace quenmar
