#include "screen_reader.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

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
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// The next line the process prints; throws when none comes within 20 s.
QByteArray nextLine(QProcess& process, const char* what) {
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(int(deadline.remainingTime())))
            throw std::runtime_error(std::string("the screen reader's listener did not ") + what);
    }
    return process.readLine().trimmed();
}

}  // namespace

ScreenReader::ScreenReader(QProcessEnvironment environment) : environment_(std::move(environment)) {
    if (!QFileInfo::exists(busLauncher) || QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty() ||
        !output(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}, environment_))
        throw std::runtime_error("at-spi2-core, dbus-bin or python3-pyatspi is not installed (scripts/setup-deps)");
    bus_.setProcessEnvironment(environment_);
    bus_.setStandardErrorFile(QProcess::nullDevice());
    bus_.start(busLauncher, {QStringLiteral("--launch-immediately")});
    // The program asks the session bus for it as it starts: it must be there by then.
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!output(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.a11y.Bus")},
                   environment_)
                .value_or(QByteArray())
                .contains("boolean true")) {
        if (bus_.waitForFinished(50) || deadline.hasExpired())
            throw std::runtime_error("the assistive technology bus did not start");
    }
    listener_.setProcessEnvironment(environment_);
    listener_.setStandardErrorFile(QProcess::nullDevice());
    listener_.start(python, {QStringLiteral(ACCESSIBLE), QStringLiteral("listen")});
    if (nextLine(listener_, "start") != "listening")
        throw std::runtime_error("the screen reader's listener did not start");
}

ScreenReader::~ScreenReader() {
    listener_.closeWriteChannel();
    for (QProcess* process : {&listener_, &bus_}) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

int ScreenReader::heard() {
    listener_.write("report\n");
    int events = 0;
    for (QByteArray line = nextLine(listener_, "report"); line != "end"; line = nextLine(listener_, "report"))
        events += line.left(line.indexOf(' ')).toInt();
    return events;
}

std::optional<QRect> ScreenReader::find(const QString& path) const {
    const QList<QByteArray> box =
        output(python, {QStringLiteral(ACCESSIBLE), QStringLiteral("where"), path}, environment_)
            .value_or(QByteArray())
            .trimmed()
            .split(' ');
    if (box.size() != 4)
        return std::nullopt;
    return QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
}

}  // namespace bench
