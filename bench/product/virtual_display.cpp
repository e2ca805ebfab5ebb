#include "virtual_display.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <stdexcept>

namespace bench {

VirtualDisplay::VirtualDisplay() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        throw std::runtime_error("Xvfb is not installed (scripts/setup-deps installs it)");
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server writes its display number once it accepts clients. Without a reset
    // when the last client leaves, the next program never meets a server starting over.
    server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x1024x24")});
    QByteArray number;
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!number.endsWith('\n') && server_.waitForReadyRead(int(deadline.remainingTime())))
        number += server_.readAllStandardOutput();
    if (!number.endsWith('\n'))
        throw std::runtime_error("Xvfb did not start");
    name_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

VirtualDisplay::~VirtualDisplay() {
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

}  // namespace bench
