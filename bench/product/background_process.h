#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace bench {

// Asks process to end, then kills it when it does not within 5 s.
void endProcess(QProcess& process);

// A helper program the bench runs beside the measured ones (a display server, a
// bus) that announces itself with one line on its standard output; asked to end,
// then killed, by the destructor.
class BackgroundProcess {
public:
    BackgroundProcess() = default;
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Starts program and returns its first line, trimmed; throws when it is not
    // installed or says nothing within 20 s. Its standard error is dropped when quiet.
    QByteArray start(const QString& program, const QStringList& arguments, bool quiet = false);

private:
    QProcess process_;
};

}  // namespace bench
