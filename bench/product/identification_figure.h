#pragma once

#include <QString>

namespace bench {

// One identification pass over 20 volumes of mixed models in a folder volume
// root: the volumes listed by the native watcher, then each one identified by the
// detectors, as the app does when a volume is plugged in. The median of several
// passes, each by a new device manager (a known volume is not identified again).
class IdentificationFigure {
public:
    // Makes the volumes in folder; sets the volume root for the whole process.
    static void run(const QString& folder);
};

}  // namespace bench
