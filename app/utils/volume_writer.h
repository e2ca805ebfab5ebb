#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include "utils/file_descriptor.h"
#include "utils/held_files.h"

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

// A file written under a temporary name beside its target (hidden, and never ending
// in the target's suffix, so the device does not take a half-written file for a
// real one) and renamed over the target on commit(); the temporary file is removed
// when not committed, so a failed or cancelled write leaves the old file as it was.
// Opening and writing are quick; what waits for the device runs in the queue of the
// volume it was opened on.
class VolumeFileWriter {
public:
    // Null when volumeTarget refuses or the temporary file cannot be created (logged).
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
    // Flushes the bytes to the volume, then renames the file over the target, in the
    // volume's queue while the loop turns; false when that fails (errorString). The
    // writer must outlive the task, and nothing else may use it meanwhile.
    QCoro::Task<bool> commit();
    QString errorString() const { return error_; }
    QString targetPath() const { return target_; }

private:
    friend class VolumeFileSet;

    VolumeFileWriter(QString volume, QString target, QString temporary, FileDescriptor file);
    bool fail(const QString& step, int error);
    // Flushes (when asked) and closes the file, which keeps its temporary name.
    bool closeFile(bool flush);
    // Renames the closed file over its target.
    bool takeName();
    // What commit runs in the volume's queue.
    bool finish();
    // Closes the whole file unflushed, for a set that flushes its files at once.
    bool stage();

    QString volume_;  // the root it was opened on
    QString target_;
    QString temporary_;
    FileHold held_{volume_, target_};  // let go after the file is closed
    FileDescriptor file_;
    QString error_;
    bool committed_ = false;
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

// Readies a record on the volume for a new content of size bytes, through the
// volume's door: past cap its reader would take it for damaged, so it is refused; a
// file that read as damaged is moved aside first, under its name with
// damagedSuffix (replacing one set aside before). False (logged) when the record may
// not be written.
bool makeWayForVolumeRecord(const QString& volumeRoot, const QString& relativePath, qint64 size, qint64 cap,
                            bool damaged);

}  // namespace quenmar
