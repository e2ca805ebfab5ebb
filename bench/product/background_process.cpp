#include "background_process.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <stdexcept>

namespace bench {

QByteArray BackgroundProcess::start(const QString& program, const QStringList& arguments, bool quiet) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        throw std::runtime_error(program.toStdString() + " is not installed (scripts/setup-deps installs it)");
    if (quiet)
        process_.setStandardErrorFile(QProcess::nullDevice());
    else
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(path, arguments);
    QByteArray line;
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!line.endsWith('\n') && process_.waitForReadyRead(int(deadline.remainingTime())))
        line += process_.readAllStandardOutput();
    if (!line.endsWith('\n'))
        throw std::runtime_error(program.toStdString() + " did not start");
    return line.trimmed();
}

BackgroundProcess::~BackgroundProcess() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

}  // namespace bench
