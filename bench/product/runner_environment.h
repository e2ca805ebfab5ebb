#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace bench {

// What the runner starts with in the bench: a home folder of its own (settings,
// log, lock), the simulator's servers, an empty folder volume root (no device)
// and the given display.
class RunnerEnvironment {
public:
    RunnerEnvironment(const QString& display, const QString& serversFile);

    const QProcessEnvironment& environment() const { return environment_; }
    // The folder volume root: each sub-folder is a mounted volume.
    QString volumes() const;
    // The runner's log file.
    QString logFile() const;

private:
    QTemporaryDir home_;
    QProcessEnvironment environment_;
};

}  // namespace bench
