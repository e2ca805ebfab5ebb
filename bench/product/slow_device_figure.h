#pragma once

#include <QString>

namespace bench {

// The works that write to a device, pressed in the real runner on a display of its
// own, on a volume that writes 10 MB/s (SlowVolume) which the runner's Linux back end
// takes for a USB stick: an airspace file, the airports, the waypoint collections,
// the NOTAM file, a map, the eject right after that map, and a restore. For each, the
// seconds from the click to its end and the longest wait for the window's answer to
// the window manager's ping meanwhile (the loop stall). The files come from the
// simulator: where they come from does not change what the device makes the loop
// wait for. Says so, and measures nothing, where this machine cannot make the volume.
class SlowDeviceFigure {
public:
    static void run(const QString& display);
};

}  // namespace bench
