#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "utils/file_descriptor.h"

namespace quenmar {

// The step of putting a file in place that failed ("Cannot flush"), the file or
// folder it failed on, and its error number.
struct PlacingFailure {
    QString step;
    QString path;
    int error = 0;

    // "Cannot flush /v/file: Input/output error".
    QString text() const;
};

// A whole file under its staged name, and the name it is to take.
struct Placement {
    QString staged;
    QString target;
};

// Gives each staged file, whole and flushed already, its target's name, in order,
// and then flushes every folder that holds one, so that the renames outlive a power
// cut; stops at the first step that fails. Blocks for as long as the device takes:
// call it in the volume's queue, or off the loop for a local file.
std::optional<PlacingFailure> placeStaged(const std::vector<Placement>& files);

// A file written under a fresh staged name beside its target (writeStagedName), so
// that a half-written file is never taken for a whole one, and put in place only
// once whole; a failed or cancelled write leaves the old file as it was, and the
// staged one goes with this object. Writing is quick; closing with a flush and
// committing block for as long as the device takes.
class StagedFile {
public:
    // Null, with the error number, when no file can be created beside target.
    static std::unique_ptr<StagedFile> create(const QString& target, int mode, int& error);

    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // 0 once all of bytes is written, else the error number.
    int write(const QByteArray& bytes);
    // Starts the device's write-back of what is written so far; true once started.
    bool startWriteBack();
    // Closes the file, flushed first when asked (a set flushes its files at once).
    std::optional<PlacingFailure> close(bool flush);
    // Flushes and closes the file, and puts it in place (placeStaged).
    std::optional<PlacingFailure> commit();
    Placement placement() const { return {staged_, target_}; }
    // The file took its target's name (placeStaged of a set): nothing is left to remove.
    void markPlaced() { placed_ = true; }

private:
    StagedFile(QString target, QString staged, FileDescriptor file);

    QString target_;
    QString staged_;
    FileDescriptor file_;
    bool placed_ = false;
};

}  // namespace quenmar
