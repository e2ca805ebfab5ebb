/*
 * Starts a helper found on PATH and waits up to 20 s for its first newline-ended output. The text
 * is returned trimmed and serves as its announcement. endProcess terminates, then kills after 5 s,
 * and the destructor ends process_ with it.
 */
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
    // Each wait takes only the time left, so all reads together stay within 20 s; text that
    // arrives together with the first line is kept too.
    while (!line.endsWith('\n') && process_.waitForReadyRead(int(deadline.remainingTime())))
        line += process_.readAllStandardOutput();
    if (!line.endsWith('\n'))
        throw std::runtime_error(program.toStdString() + " did not start");
    return line.trimmed();
}

void endProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A process that ignores terminate is killed and given 5 s more.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

BackgroundProcess::~BackgroundProcess() { endProcess(process_); }

}  // namespace bench
