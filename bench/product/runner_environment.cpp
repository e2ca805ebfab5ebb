/*
 * Builds the environment for the runner from a copy of the system one. It points it at a fresh
 * temporary home, the given X display and servers file, and private XDG folders inside that home.
 */
#include "runner_environment.h"

#include <QDir>
#include <QFile>

namespace bench {

RunnerEnvironment::RunnerEnvironment(const QString& display, const QString& serversFile)
    : environment_(QProcessEnvironment::systemEnvironment()) {
    const QDir home(home_.path());
    home.mkpath(QStringLiteral("volumes"));
    environment_.insert(QStringLiteral("QUENMAR_SERVERS"), serversFile);
    environment_.insert(QStringLiteral("QUENMAR_VOLUMES_DIR"), volumes());
    environment_.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment_.insert(QStringLiteral("DISPLAY"), display);
    // With WAYLAND_DISPLAY removed, this makes Qt use the given X display.
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment_.insert(QStringLiteral("HOME"), home.path());
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        // Each XDG folder is named as its variable in lower case, e.g. xdg_data_home, which the
        // path in logFile relies on.
        const QString folder = home.filePath(QString::fromLatin1(variable).toLower());
        home.mkpath(folder);
        // Owner-only access, as XDG_RUNTIME_DIR has to have.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment_.insert(QString::fromLatin1(variable), folder);
    }
}

QString RunnerEnvironment::volumes() const { return QDir(home_.path()).filePath(QStringLiteral("volumes")); }

QString RunnerEnvironment::logFile() const {
    return QDir(home_.path()).filePath(QStringLiteral("xdg_data_home/Quenmar/Quenmar Updater/main.log"));
}

}  // namespace bench
