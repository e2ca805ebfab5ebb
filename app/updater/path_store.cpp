/*
 * Every getter builds its path anew on each call from the current platform, and nothing is cached.
 * On Windows the base folders come from known-folder ids; elsewhere they come from the platform's
 * own paths. File names are joined onto the application data folder by join, which skips empty
 * parts. forApplication passes the getter functions themselves, so each path is computed only when
 * the application object calls it.
 */
#include "updater/path_store.h"

#include "application.h"
#include "toolkit/error.h"
#include "toolkit/platform.h"
#include "utils/server_config.h"

namespace quenmar {

namespace {

// These ids are passed to knownFolderPath as they stand.
const QString programDataFolderId = QStringLiteral("{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}");
const QString startupFolderId = QStringLiteral("{B97D20BB-F46A-4C97-BA10-5E3608430854}");
const QString makerFolder = QStringLiteral("Quenmar");
const QString productFolder = QStringLiteral("Quenmar Updater");

toolkit::Platform& platform() { return toolkit::Platform::current(); }

// Throws when the platform gives no path or an empty one, so callers never get an empty base
// folder on Windows.
QString knownFolder(const QString& folderId) {
    const auto path = platform().windows()->knownFolderPath(folderId);
    if (!path || path->isEmpty())
        throw toolkit::Error(QStringLiteral("Windows has no known folder ") + folderId);
    return *path;
}

// Joins with the platform's separator, skipping empty parts.
QString join(std::initializer_list<QString> parts) {
    // Example: join({"a/", "", "b"}) gives "a/b" off Windows. The empty part is skipped, and no
    // separator is added after one that already ends the text.
    const QChar separator = platform().isWindows() ? QLatin1Char('\\') : QLatin1Char('/');
    QString joined;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        if (!joined.isEmpty() && !joined.endsWith(separator))
            joined += separator;
        joined += part;
    }
    return joined;
}

QString applicationFile(const QString& name) { return join({PathStore::applicationData(), name}); }

}  // namespace

QString PathStore::support() {
    if (platform().isWindows())
        return knownFolder(programDataFolderId);
    return platform().applicationSupportPath();
}

QString PathStore::applicationData() {
    if (platform().isWindows())
        return join({support(), makerFolder, productFolder});
    return support();
}

QString PathStore::settings() { return applicationFile(QStringLiteral("settings.json")); }

// Off Windows logFolder is empty and join drops it, so main.log sits directly in the application
// data folder.
QString PathStore::log() {
    const QString logFolder = platform().isWindows() ? QStringLiteral("Logs") : QString();
    return join({applicationData(), logFolder, QStringLiteral("main.log")});
}

QString PathStore::uploadHistory() { return applicationFile(QStringLiteral("Hist.json")); }

QString PathStore::pidLock() { return applicationFile(QStringLiteral("pid.lock.json")); }

QString PathStore::activate() { return applicationFile(QStringLiteral("activate.json")); }

QString PathStore::temp() {
    if (platform().isWindows())
        return platform().windows()->temporaryPath();
    return platform().temporaryPath();
}

// Off Windows this returns empty, and so does startupShortcut, which joins nothing.
QString PathStore::startup() {
    if (platform().isWindows())
        return knownFolder(startupFolderId);
    return {};
}

QString PathStore::startupShortcut() {
    if (platform().isWindows())
        return join({startup(), QStringLiteral("Quenmar Updater.lnk")});
    return {};
}

QString PathStore::exe() { return platform().executablePath(); }

// The server address is read from ServerConfig::current() on each call.
QUrl PathStore::uriStore() {
    return QUrl(ServerConfig::current().downloadUrl + QStringLiteral("/updater/uri_store.json"));
}

QString PathStore::runtime() { return platform().runtimePath(); }

ApplicationPaths PathStore::forApplication() {
    return {.exe = exe,
            .applicationData = applicationData,
            .runtime = runtime,
            .temp = temp,
            .pidLock = pidLock,
            .activate = activate,
            .startupShortcut = startupShortcut};
}

}  // namespace quenmar
