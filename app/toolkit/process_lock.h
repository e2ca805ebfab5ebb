#pragma once

#include <QString>

namespace toolkit {

// An exclusive lock on a file, held by one process: the system lets go of it when the
// process ends, however it ends (killed, or ended at once without destructors), so a
// lock whose holder no longer runs is never in the way. The file holds the holder's
// process id for a person looking; the lock, not the file, is what counts.
class ProcessLock {
public:
    enum class Outcome {
        taken,
        held,    // by another process, or another lock of this one
        failed,  // the file cannot be made, opened or written: error() says why
    };

    explicit ProcessLock(QString path);
    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    Outcome take();
    // Removes the file, then lets go: a start that opened it meanwhile finds it gone
    // and takes a new one.
    void release();

    bool isTaken() const { return file_ >= 0; }
    const QString& path() const { return path_; }
    // The error number of the last take that failed.
    int error() const { return error_; }
    QString errorString() const;

private:
    Outcome fail(int error);

    QString path_;
    int file_ = -1;
    int error_ = 0;
};

}  // namespace toolkit
