#pragma once

#include <QString>

namespace bench {

// The runner with no device for a minute once started: the CPU time it uses (from
// /proc) and its peak resident memory.
class IdleFigure {
public:
    static void run(const QString& display, const QString& serversFile);
};

}  // namespace bench
