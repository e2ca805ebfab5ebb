#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/scheduler.h"
#include "utils/application_interface.h"

namespace quenmar {

// Where the application object finds its files. Each is asked for when used: the
// answer follows the platform of the moment, and a folder the platform lacks raises.
struct ApplicationPaths {
    std::function<QString()> exe;
    std::function<QString()> pidLock;
    std::function<QString()> activate;
    std::function<QString()> startupShortcut;
};

// The shell's view of the running program: version and build number, the start
// flags the runner hands over, requests to the runner's window, the single-instance
// rule (Windows only) and the start-up shortcut.
class Application {
public:
    // The build number used when the executable's date cannot be read.
    static inline const QString fallbackBuildNumber = QStringLiteral("2020.12.1");

    Application(std::shared_ptr<ApplicationInterface> native, ApplicationPaths paths, double version,
                QString buildNumber);

    std::shared_ptr<ApplicationInterface> native;
    ApplicationPaths paths;
    double version;
    QString buildNumber;

    QString arguments() const;
    bool runsAfterStartup() const;
    bool runsAfterInstallation() const;

    void bringToFront();
    void minimize();

    // Year, month and day of the executable's modification date, joined by dots;
    // none when the date cannot be read.
    static std::optional<QString> _getBuildNumber(const QString& exe);

    QCoro::Task<bool> isSingleInstance();
    // Records this process as the running instance and polls for activation requests.
    QCoro::Task<> lock();
    // Asks the running instance to come to the front.
    QCoro::Task<> bringLockedToFront();
    // Creates (true) or deletes (false) the shortcut that starts the program at log-in.
    QCoro::Task<> autorun(bool value);

    QCoro::Task<std::optional<qint64>> _getLockedPID();
    QCoro::Task<> _setLockedPID(qint64 pid);
    QCoro::Task<bool> _isPIDRunning(qint64 pid);

private:
    QCoro::Task<> answerActivation();

    toolkit::Timer activationPoll_;
};

}  // namespace quenmar
