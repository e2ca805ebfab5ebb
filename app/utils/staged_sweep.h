#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace quenmar {

// A folder of a volume whose staged files a sweep takes away, and what it leaves there.
struct StagedSweep {
    QString folder;  // below the volume root
    // How many levels of subfolders are swept too.
    int depth = 0;
    // The suffix of the files downloaded into the folder; none when nothing is.
    QString downloadSuffix = {};
    // The downloads whose staged files stay for their resume.
    QStringList resumed = {};
};

// Removes the files that this program staged in the folder (staged_name.h) and that
// no run of it holds: what a write left when it was cut off (a kill, a quit, an
// unplugged device), and the staged downloads of files no longer wanted. Only
// regular files go, never through a link, and none whose own or target path is held
// (held_files.h). The folder is held meanwhile: an eject waits for the sweep, and a
// download for it before it takes a staged file. Listing and removing run in the
// volume's queue; a missing folder has nothing to sweep, and a file that cannot be
// removed is logged, never raised.
QCoro::Task<> sweepStagedFiles(QString volumeRoot, StagedSweep sweep);

}  // namespace quenmar
