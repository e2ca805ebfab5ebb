/*
 * Runs the assistive technology bus launcher for the given environment, and finds and works the
 * controls of the programs on it through the accessible.py script (ACCESSIBLE) run by python3. The
 * constructor first checks that the launcher, dbus-send and pyatspi are present. It then starts
 * the launcher and polls the session bus until org.a11y.Bus has an owner. find reads a box from
 * the script's "where" command. findShown, press and choose repeat a script call every 200 ms
 * until it succeeds or their limit passes, and then throw.
 */
#include "accessibility_bus.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <functional>
#include <stdexcept>

#include "background_process.h"

namespace bench {

namespace {

const QString python = QStringLiteral("/usr/bin/python3");
const QString busLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

// What a program printed, once it has ended well; nullopt when it failed.
std::optional<QByteArray> output(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Gives up after 20 s; a crash, a nonzero exit code or a timeout all give nullopt, and
    // standard error is dropped.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Tries until done says so; throws what after limit.
void retry(const std::function<bool()>& done, std::chrono::seconds limit, const QString& what) {
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            throw std::runtime_error(what.toStdString());
        QThread::msleep(200);
    }
}

}  // namespace

AccessibilityBus::AccessibilityBus(QProcessEnvironment environment) : environment_(std::move(environment)) {
    // Probes pyatspi by running python3 with "import pyatspi"; a failed import exits nonzero,
    // which output turns into nullopt.
    if (!QFileInfo::exists(busLauncher) || QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty() ||
        !output(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}, environment_))
        throw std::runtime_error("at-spi2-core, dbus-bin or python3-pyatspi is not installed (scripts/setup-deps)");
    bus_.setProcessEnvironment(environment_);
    bus_.setStandardErrorFile(QProcess::nullDevice());
    bus_.start(busLauncher, {QStringLiteral("--launch-immediately")});
    // The program asks the session bus for it as it starts: it must be there by then.
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    // NameHasOwner replies "boolean true" once the launcher owns org.a11y.Bus; a failed dbus-send
    // gives an empty reply and the loop keeps waiting.
    while (!output(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.a11y.Bus")},
                   environment_)
                .value_or(QByteArray())
                .contains("boolean true")) {
        // A launcher that has exited cannot bring the bus, so the wait ends at once; otherwise
        // this waits 50 ms between polls.
        if (bus_.waitForFinished(50) || deadline.hasExpired())
            throw std::runtime_error("the assistive technology bus did not start");
    }
}

AccessibilityBus::~AccessibilityBus() { endProcess(bus_); }

std::optional<QRect> AccessibilityBus::find(const QString& path) const {
    // The script is expected to print "x y width height": "10 20 300 40" gives QRect(10, 20, 300,
    // 40).
    const QList<QByteArray> box =
        output(python, {QStringLiteral(ACCESSIBLE), QStringLiteral("where"), path}, environment_)
            .value_or(QByteArray())
            .trimmed()
            .split(' ');
    // An empty reply from a failed call, or any count other than four, means the control is not
    // shown.
    if (box.size() != 4)
        return std::nullopt;
    return QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
}

QRect AccessibilityBus::findShown(const QString& path, std::chrono::seconds limit) const {
    std::optional<QRect> shown;
    retry(
        [&] {
            shown = find(path);
            return shown.has_value();
        },
        limit, QStringLiteral("no control %1 showed").arg(path));
    // retry returns only after find gave a value, so shown holds one here.
    return *shown;
}

void AccessibilityBus::press(const QString& path, std::chrono::seconds limit) const {
    act({QStringLiteral("press"), path}, limit);
}

void AccessibilityBus::choose(const QString& path, const QString& item, std::chrono::seconds limit) const {
    act({QStringLiteral("choose"), path, item}, limit);
}

void AccessibilityBus::act(const QStringList& arguments, std::chrono::seconds limit) const {
    // The message names the path, then the action: press on "Firmware/UPDATE" gives "no control
    // Firmware/UPDATE to press showed".
    retry([&] { return output(python, QStringList{QStringLiteral(ACCESSIBLE)} + arguments, environment_).has_value(); },
          limit,
          QStringLiteral("no control %1 to %2 showed").arg(arguments.mid(1).join(QLatin1Char(' ')), arguments.front()));
}

}  // namespace bench
