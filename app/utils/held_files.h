#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace quenmar {

// Marks a file on a volume as open in this program for as long as it lives, its
// flush included: the system refuses to unmount a volume with an open file, so an
// eject waits until the volume has none. A held folder stands for every file in
// it. On a volume that is being ejected the hold is refused (granted() false), and
// nothing may be opened there. Made and let go on the loop.
class FileHold {
public:
    explicit FileHold(QString path);
    ~FileHold();
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    bool granted() const { return granted_; }

private:
    QString path_;
    bool granted_;
};

// Marks the volume at root as being ejected for as long as it lives: no hold inside
// it is granted from then on. Made and let go on the loop.
class VolumeEjection {
public:
    explicit VolumeEjection(QString root);
    ~VolumeEjection();
    VolumeEjection(const VolumeEjection&) = delete;
    VolumeEjection& operator=(const VolumeEjection&) = delete;

private:
    QStringList roots_;
};

// Whether path lies inside a volume that is being ejected.
bool isBeingEjected(const QString& path);

// The held files inside the folder root (a volume's root).
QStringList heldFiles(const QString& root);
// Completes once no file inside root is held; at once when none is.
QCoro::Task<> filesReleased(QString root);
// Completes once neither path nor a folder that holds it is held, at once when
// neither is; the caller goes on in the turn of the loop that found so, and can hold
// the file before anything else does.
QCoro::Task<> fileReleased(QString path);

}  // namespace quenmar
