#include "session_bus.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <stdexcept>

namespace bench {

SessionBus::SessionBus() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
        throw std::runtime_error("dbus-daemon is not installed (scripts/setup-deps installs it)");
    // It warns that it may not raise its descriptor limit; it runs well without.
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    daemon_.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QByteArray address;
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!address.endsWith('\n') && daemon_.waitForReadyRead(int(deadline.remainingTime())))
        address += daemon_.readAllStandardOutput();
    if (!address.endsWith('\n'))
        throw std::runtime_error("the session bus did not start");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
}

SessionBus::~SessionBus() {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

}  // namespace bench
