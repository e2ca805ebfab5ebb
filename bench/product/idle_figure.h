#pragma once

#include <QString>

namespace bench {

// The runner left alone for a minute once started: the CPU time it uses (from /proc)
// and its memory.
class IdleFigure {
public:
    // With no device: the CPU time and the peak resident memory.
    static void run(const QString& display, const QString& serversFile);
    // With devices Tavri B volumes plugged that carry no identity keys, so that every
    // cloud updater waits for a sign-in that never comes; measured once their
    // identification passes have run: the CPU time and the resident memory at the
    // start and the end of the minute.
    static void runWithKeylessDevices(const QString& display, const QString& serversFile, int devices);
};

}  // namespace bench
