#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace quenmar {

// Marks a file on a volume as open in this program for as long as it lives, its
// flush included: the system refuses to unmount a volume with an open file, so an
// eject waits until the volume has none. A held folder stands for every file in
// it. On a volume that is being ejected the hold is refused (granted() false), and
// nothing may be opened there. A hold names where it lies, and an eject its volume,
// by a folder resolved once as they are made, so that every link to the volume names
// it alike. Made and let go on the loop.
class FileHold {
public:
    // Holds path, which lies in within: the root of its volume or a folder on it, the
    // one its holder writes under.
    FileHold(const QString& within, QString path);
    ~FileHold();
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    bool granted() const { return granted_; }

private:
    QString within_;
    QString path_;
    bool granted_;
};

// Marks the volume at root as being ejected for as long as it lives: no hold on it
// is granted from then on. Made and let go on the loop.
class VolumeEjection {
public:
    explicit VolumeEjection(const QString& root);
    ~VolumeEjection();
    VolumeEjection(const VolumeEjection&) = delete;
    VolumeEjection& operator=(const VolumeEjection&) = delete;

private:
    QString root_;
};

// Whether the folder lies on a volume that is being ejected.
bool isBeingEjected(const QString& folder);

// The held files on the volume at root, as their holders named them.
QStringList heldFiles(const QString& root);
// Completes once no file on the volume at root is held; at once when none is.
QCoro::Task<> filesReleased(QString root);
// Completes once neither path nor a folder that holds it is held, at once when
// neither is; the caller goes on in the turn of the loop that found so, and can hold
// the file before anything else does. Compared as named: give path as its holders do.
QCoro::Task<> fileReleased(QString path);

}  // namespace quenmar
