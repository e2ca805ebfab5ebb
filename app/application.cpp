/*
 * Implements the single-instance rule and the start-up shortcut over the runner's native functions
 * and the path callbacks in ApplicationPaths. On Linux, isSingleInstance creates a
 * toolkit::SingleInstance and claims it with this start's arguments. lock then listens for later
 * starts, and bringLockedToFront answers from that stored claim. On Windows, a JSON file holds the
 * running instance's process id. isSingleInstance reads it and asks the task list whether that
 * process lives, while lock writes it and polls each second for an activation file that a later
 * start creates through bringLockedToFront. isSingleInstance must run before the other two, which
 * branch on whether it created the instance object.
 */
#include "application.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "toolkit/platform.h"
#include "utils/json_reader.h"
#include "utils/log.h"
#include "utils/record_file.h"

namespace quenmar {

namespace {

// Looked for anywhere in the argument text by runsAfterStartup; autorun puts it on the shortcut it
// creates, so starts from that shortcut carry it.
const QString startupFlag = QStringLiteral("-startup");
const QString postInstallFlag = QStringLiteral("-postinst");
// The pause between lock's looks for an activation request, so a later start's request waits about
// this long at most.
constexpr toolkit::Duration activationPollInterval = std::chrono::seconds(1);

bool runsAsWindows() { return toolkit::Platform::current().isWindows(); }

// The task list is asked in CSV form without a header, so each process it shows is
// one line "image","pid",... (no field can hold a quote); whatever else it prints,
// such as a note in the system's language that nothing matched, has no such line.
bool taskListShows(const QByteArray& output, qint64 pid) {
    // Compared as whole text with the second field, so id 12 does not match a row whose id is 123.
    const QString id = QString::number(pid);
    for (const QString& line : QString::fromLatin1(output).split(QLatin1Char('\n'))) {
        const QString row = line.trimmed();
        if (!row.startsWith(QLatin1Char('"')))
            continue;
        // Dropping the leading quote and splitting on "," leaves the image name first and the id
        // second: the row "app.exe","42","Console" gives app.exe, 42 and Console".
        const QStringList fields = row.mid(1).split(QStringLiteral("\",\""));
        if (fields.size() > 1 && fields[1] == id)
            return true;
    }
    return false;
}

// The id in the PID lock file; none on any error, so a damaged file never stops a start.
std::optional<qint64> readLockedPID(const ApplicationPaths& paths) {
    try {
        QFile file(paths.pidLock());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        const std::optional<ordered_json> json = readJson(bytes);
        // A file that is not JSON, or holds no object, counts as no lock.
        if (!json || !json->is_object())
            return std::nullopt;
        const auto pid = json->find("pid");
        // Ids start at 1; a zero or negative id can only come from a damaged file.
        if (pid == json->end() || !pid->is_number_integer() || pid->get<qint64>() <= 0)
            return std::nullopt;
        return pid->get<qint64>();
    } catch (const toolkit::Error&) {
        return std::nullopt;  // no application data folder to read from
    }
}

}  // namespace

Application::Application(std::shared_ptr<ApplicationInterface> native, ApplicationPaths paths, double version,
                         QString buildNumber)
    : native(std::move(native)), paths(std::move(paths)), version(version), buildNumber(std::move(buildNumber)) {}

QString Application::arguments() const { return native->arguments(); }

bool Application::runsAfterStartup() const { return arguments().contains(startupFlag); }

bool Application::runsAfterInstallation() const { return arguments().contains(postInstallFlag); }

void Application::bringToFront() { native->bringToFront(); }

void Application::minimize() { native->minimize(); }

std::optional<QString> Application::_getBuildNumber(const QString& exe) {
    const QDateTime modified = QFileInfo(exe).lastModified();
    if (!modified.isValid())
        return std::nullopt;
    // Local time, so the day is the one the user saw; month and day are not zero-padded, so
    // single-digit values give one digit.
    const QDate day = modified.toLocalTime().date();
    return QStringLiteral("%1.%2.%3").arg(day.year()).arg(day.month()).arg(day.day());
}

bool Application::keepsOwnInstance() {
    // Only Linux; Windows is handled through the process id file, and other systems get no check
    // here.
    return toolkit::Platform::current().operatingSystem() == toolkit::OperatingSystem::Linux;
}

QCoro::Task<bool> Application::isSingleInstance() {
    if (keepsOwnInstance()) {
        instance_ = std::make_unique<toolkit::SingleInstance>(paths.applicationData(), paths.runtime(), paths.temp());
        // Kept for bringLockedToFront, which answers from this claim instead of claiming a second
        // time.
        claim_ = co_await instance_->claim(arguments());
        co_return claim_ == toolkit::SingleInstance::Claim::first;
    }
    if (!runsAsWindows())
        co_return true;
    const std::optional<qint64> locked = co_await _getLockedPID();
    // No readable lock means no other instance is known, so this start goes on.
    if (!locked)
        co_return true;
    const bool running = co_await _isPIDRunning(*locked);
    // A lock naming this very process also counts as single, and a recorded id whose process has
    // ended frees the start.
    co_return !running || *locked == QCoreApplication::applicationPid();
}

QCoro::Task<> Application::lock() {
    // Set only by isSingleInstance on Linux.
    if (instance_) {
        instance_->listen([this](const QString& arguments) {
            log().emoji(marker::start, QStringLiteral("Started again with arguments (") + arguments + QLatin1Char(')'));
            bringToFront();
        });
        co_return;
    }
    if (!runsAsWindows())
        co_return;
    // The write runs as its own task and lock does not wait for it; a failed write is only
    // printed.
    toolkit::spawn(_setLockedPID(QCoreApplication::applicationPid()));
    // Every second, answerActivation looks for the request file a later start creates.
    activationPoll_ =
        toolkit::Scheduler::instance().periodic(activationPollInterval, [this] { toolkit::spawn(answerActivation()); });
}

QCoro::Task<> Application::answerActivation() {
    const QString path = paths.activate();
    if (!QFileInfo::exists(path))
        co_return;
    bringToFront();
    // Deleting makes one request bring the window forward once; a file that stayed would do so on
    // every poll, so a failed delete raises.
    if (!QFile::remove(path))
        throw toolkit::Error(QStringLiteral("Cannot delete the activation request ") + path);
}

QCoro::Task<bool> Application::bringLockedToFront() {
    // The claim handed the arguments over, or could not.
    if (instance_)
        co_return claim_ == toolkit::SingleInstance::Claim::handedOver;
    if (!runsAsWindows())
        co_return true;
    const QString path = paths.activate();
    // Append mode creates the file without touching one that is already there.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw toolkit::Error(
            QStringLiteral("Cannot create the activation request %1: %2").arg(path, file.errorString()));
    // On Windows this only leaves the request; the running instance answers it on its next poll,
    // so the answer is always true.
    co_return true;
}

QCoro::Task<> Application::autorun(bool value) {
    // macOS gets no shortcut: nothing is created or deleted.
    if (toolkit::Platform::current().isMacOS())
        co_return;
    const QString shortcut = paths.startupShortcut();
    if (value) {
        const QString exe = paths.exe();
        // The shortcut runs the executable from its own folder with the start-up flag that
        // runsAfterStartup later finds.
        native->createLink(shortcut, exe, startupFlag, QFileInfo(exe).absolutePath());
    } else if (QFileInfo::exists(shortcut) && !QFile::remove(shortcut)) {
        throw toolkit::Error(QStringLiteral("Cannot delete the start-up shortcut ") + shortcut);
    }
}

QCoro::Task<std::optional<qint64>> Application::_getLockedPID() {
    if (!runsAsWindows())
        co_return std::nullopt;
    // readLockedPID turns every failure into none, so this task answers only an id or none.
    co_return readLockedPID(paths);
}

QCoro::Task<> Application::_setLockedPID(qint64 pid) {
    if (!runsAsWindows())
        co_return;
    try {
        // The file holds {"pid": id}, the form readLockedPID reads back.
        writeRecordFile(paths.pidLock(), QByteArray::fromStdString(ordered_json{{"pid", pid}}.dump()));
    } catch (const toolkit::Error& error) {
        // Not a reason to stop: this instance runs on unlocked.
        std::printf("%s\n", error.what());
        // Flushed so the message shows at once even when the output is buffered.
        std::fflush(stdout);
    }
}

QCoro::Task<bool> Application::_isPIDRunning(qint64 pid) {
    if (!runsAsWindows())
        co_return false;
    // Asks for just that process, as CSV without a header line, the form taskListShows parses.
    const QStringList arguments{QStringLiteral("/fi"), QStringLiteral("PID eq %1").arg(pid), QStringLiteral("/fo"),
                                QStringLiteral("csv"), QStringLiteral("/nh")};
    const toolkit::ProgramResult result =
        toolkit::Platform::current().windows()->runProgram(QStringLiteral("tasklist"), arguments);
    if (result.exitCode != 0)
        throw toolkit::Error(QStringLiteral("The task list failed with exit code %1").arg(result.exitCode));
    co_return taskListShows(result.standardOutput, pid);
}

// Empty outside Linux, where no instance object is made.
QStringList Application::instanceProblems() const { return instance_ ? instance_->problems() : QStringList(); }

std::optional<QString> Application::unwritableData() const {
    return instance_ ? instance_->unwritable() : std::nullopt;
}

}  // namespace quenmar
