/*
 * Gives the Linux behaviour of Platform through Qt and the environment. The process-wide instance
 * lives in a function-local static shared_ptr, created on first use; setCurrent replaces what
 * current() returns from then on.
 */
#include "toolkit/platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QStandardPaths>

namespace toolkit {

namespace {
std::shared_ptr<Platform>& installed() {
    static std::shared_ptr<Platform> platform = std::make_shared<Platform>();
    return platform;
}
}  // namespace

Platform& Platform::current() { return *installed(); }

void Platform::setCurrent(std::shared_ptr<Platform> platform) {
    // A null argument puts a fresh default Platform in place.
    installed() = platform ? std::move(platform) : std::make_shared<Platform>();
}

OperatingSystem Platform::operatingSystem() const { return OperatingSystem::Linux; }

QString Platform::applicationSupportPath() const {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Platform::temporaryPath() const { return QStandardPaths::writableLocation(QStandardPaths::TempLocation); }

// An unset variable gives an empty string, which callers take as no runtime folder.
QString Platform::runtimePath() const { return qEnvironmentVariable("XDG_RUNTIME_DIR"); }

QString Platform::executablePath() const { return QCoreApplication::applicationFilePath(); }

bool Platform::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace toolkit
