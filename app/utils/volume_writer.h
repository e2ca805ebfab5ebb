#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include "utils/held_files.h"
#include "utils/staged_file.h"

namespace quenmar {

// Resolves the absolute path of relativePath inside the volume at volumeRoot for a
// write or a deletion. With createFolders, missing folders are made (only inside the
// volume). Refused, with a 🔄 log line and null: a folder that lies outside the
// volume's root once symbolic links are resolved, a ".." that leaves it, an existing
// target that is a symbolic link or not a regular file. Without createFolders, a
// missing folder ends the check: nothing lies beyond it.
std::optional<QString> volumeTarget(const QString& volumeRoot, const QString& relativePath, bool createFolders = true);

// The resolved path of the folder relativeFolder inside the volume, made with its
// missing parents; refused (logged, null) like volumeTarget's folders. A writer
// opened with it as the root cannot leave that folder. Without createFolders, a
// missing folder gives null, not logged.
std::optional<QString> volumeFolder(const QString& volumeRoot, const QString& relativeFolder,
                                    bool createFolders = true);

// A file of a volume written under its staged name (StagedFile) and put in place on
// commit(). Opening and writing are quick; what waits for the device runs in the
// queue of the volume it was opened on.
class VolumeFileWriter {
public:
    // Null when volumeTarget refuses, the volume is being ejected or the staged file
    // cannot be created (logged).
    static std::unique_ptr<VolumeFileWriter> open(const QString& volumeRoot, const QString& relativePath);

    VolumeFileWriter(const VolumeFileWriter&) = delete;
    VolumeFileWriter& operator=(const VolumeFileWriter&) = delete;
    ~VolumeFileWriter();

    bool write(const QByteArray& bytes);
    // Starts the device's write-back of the bytes written so far, so that commit has
    // less left to flush; true once started. A busy device makes even the start wait,
    // so it runs in the volume's queue. Safe beside write and commit; the writer must
    // outlive the task.
    QCoro::Task<bool> startWriteBack();
    // Flushes the bytes to the volume, renames the file over the target and flushes
    // its folder, in the volume's queue while the loop turns; false when a step
    // fails (errorString). The writer must outlive the task, and nothing else may use
    // it meanwhile.
    QCoro::Task<bool> commit();
    QString errorString() const { return error_; }
    QString targetPath() const { return target_; }

private:
    friend class VolumeFileSet;

    VolumeFileWriter(QString volume, QString target, std::unique_ptr<StagedFile> file);
    bool fail(const PlacingFailure& failure);
    // What commit runs in the volume's queue.
    bool finish();
    // Closes the whole file unflushed, for a set that flushes its files at once.
    bool stage();

    QString volume_;  // the root it was opened on
    QString target_;
    FileHold held_{volume_, target_};  // let go after the file is closed
    std::unique_ptr<StagedFile> file_;
    QString error_;
    // Keeps a write-back from a thread of its own away from the commit's close.
    std::mutex flushing_;
};

// Whole-file helpers over the two above; failures are logged. The write's flush
// runs in the volume's queue.
QCoro::Task<bool> writeVolumeFile(QString volumeRoot, QString relativePath, QByteArray bytes);
// Gives staged, a whole file already flushed beside target in its folder, the
// target's name, and flushes the folder for the rename, in the queue of the volume
// at volumeRoot while the loop turns; false (logged) when that fails. Both paths come
// from volumeTarget on that volume.
QCoro::Task<bool> placeStagedFile(QString volumeRoot, QString staged, QString target);
// True when the file is gone afterwards, also when it was not there.
bool removeVolumeFile(const QString& volumeRoot, const QString& relativePath);

// Replaces the record relativePath inside the volume at volumeRoot whole, as
// writeRecord does (within cap, a damaged file kept aside first), in the volume's
// queue while the loop turns; false when that fails (logged). Refused (logged) like
// any file of the volume: a target volumeTarget refuses, or a volume being ejected.
QCoro::Task<bool> writeVolumeRecord(QString volumeRoot, QString relativePath, QByteArray bytes, qint64 cap,
                                    bool damaged);

}  // namespace quenmar
