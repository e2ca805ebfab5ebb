#pragma once

#include <QString>

namespace bench {

// The 64 MiB software update pressed in the real runner on a display of its own:
// from the click on the Firmware row's UPDATE to "Copying done" in the runner's
// log, the seconds and the runner's CPU seconds, beside the same update without a
// window (bench_downloads' software-update), once more with the accessibility bridge
// on and a screen reader listening. Meanwhile the window is pinged from outside: the
// longest wait for an answer, the end of the copy included, is the loop stall. The
// files come from the simulator, then from nginx when it is installed; the volume is
// a folder on the file system the download figures write to.
class UpdateWindowFigure {
public:
    static void run(const QString& display);
};

}  // namespace bench
