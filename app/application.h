#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/scheduler.h"
#include "toolkit/single_instance.h"
#include "utils/application_interface.h"
#include "utils/process_exit.h"

namespace quenmar {

// Where the application object finds its files. Each is asked for when used: the
// answer follows the platform of the moment, and a folder the platform lacks raises.
struct ApplicationPaths {
    std::function<QString()> exe;
    // Where Linux's single instance is kept: the data folder, and where its private
    // runtime folder is looked for.
    std::function<QString()> applicationData;
    std::function<QString()> runtime;
    std::function<QString()> temp;
    std::function<QString()> pidLock;
    std::function<QString()> activate;
    std::function<QString()> startupShortcut;
};

// The shell's view of the running program: version and build number, the start
// flags the runner hands over, requests to the runner's window, the single-instance
// rule and the start-up shortcut. macOS keeps one instance of a program itself;
// Windows' is kept through a process id file, Linux's through toolkit::SingleInstance
// (one running program per data folder).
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

    // Whether this program keeps the single-instance rule itself, through its files in
    // the data folder (Linux, which keeps none).
    static bool keepsOwnInstance();
    // On Linux this takes the instance's locks, or hands the arguments to their holder.
    QCoro::Task<bool> isSingleInstance();
    // Records this process as the running instance and answers the later starts'
    // requests to come to the front.
    QCoro::Task<> lock();
    // Asks the running instance to come to the front: false when it could not be reached.
    QCoro::Task<bool> bringLockedToFront();
    // Creates (true) or deletes (false) the shortcut that starts the program at log-in.
    QCoro::Task<> autorun(bool value);

    QCoro::Task<std::optional<qint64>> _getLockedPID();
    QCoro::Task<> _setLockedPID(qint64 pid);
    QCoro::Task<bool> _isPIDRunning(qint64 pid);

    // Linux: what failed with the instance's own files (a line each, for the log once
    // it exists), and why the data folder cannot be written when it cannot.
    QStringList instanceProblems() const;
    std::optional<QString> unwritableData() const;

private:
    QCoro::Task<> answerActivation();

    toolkit::Timer activationPoll_;
    std::unique_ptr<toolkit::SingleInstance> instance_;
    toolkit::SingleInstance::Claim claim_ = toolkit::SingleInstance::Claim::first;
    // No destructor runs as the process ends: the next start takes the locks at once.
    BeforeExit letGo_{[this] {
        if (instance_)
            instance_->release();
    }};
};

}  // namespace quenmar
