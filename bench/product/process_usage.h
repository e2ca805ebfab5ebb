#pragma once

#include <QtGlobal>

namespace bench {

// What a running process has used so far, from /proc; throws once it has ended.
class ProcessUsage {
public:
    // User and system time.
    static double cpuSeconds(qint64 pid);
    // The peak resident memory (VmHWM).
    static double peakMib(qint64 pid);
    // The resident memory now (VmRSS).
    static double residentMib(qint64 pid);
};

}  // namespace bench
