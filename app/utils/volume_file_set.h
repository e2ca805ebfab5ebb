#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <vector>

namespace quenmar {

class VolumeFileWriter;

// Files that land on a volume together or not at all: each is written whole under
// its staged name (VolumeFileWriter), and none takes its name before all of them
// are written and on the device. Files that have not taken their names leave the
// volume with the set.
class VolumeFileSet {
public:
    VolumeFileSet();
    VolumeFileSet(const VolumeFileSet&) = delete;
    VolumeFileSet& operator=(const VolumeFileSet&) = delete;
    ~VolumeFileSet();

    // Takes a writer whose bytes are all written and closes its file; false when
    // that fails (errorString), and the file is gone.
    bool add(std::unique_ptr<VolumeFileWriter> writer);
    // Flushes the file system that holds folder, then puts every file in place in the
    // order added (placeStaged), in the queue of the volume its files were opened on
    // while the loop turns; false when a step fails (errorString).
    // Nothing may use the set meanwhile.
    QCoro::Task<bool> commit(QString folder);
    QString errorString() const { return error_; }

private:
    // What commit runs in the volume's queue.
    bool land(const QString& folder);

    std::vector<std::unique_ptr<VolumeFileWriter>> files_;
    QString error_;
};

}  // namespace quenmar
