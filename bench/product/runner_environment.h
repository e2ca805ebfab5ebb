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

private:
    QTemporaryDir home_;
    QProcessEnvironment environment_;
};

}  // namespace bench
