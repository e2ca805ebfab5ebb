/*
 * Groups staged volume files so they are flushed once and renamed into place together. add closes
 * each writer's file unflushed. commit runs land in the device queue, which flushes the file
 * system, places all staged files in one placeStaged call and only then marks each one placed.
 */
#include "utils/volume_file_set.h"

#include "toolkit/off_loop.h"
#include "utils/device_flush.h"
#include "utils/system_error.h"
#include "utils/volume_writer.h"

namespace quenmar {

VolumeFileSet::VolumeFileSet() = default;

VolumeFileSet::~VolumeFileSet() = default;

bool VolumeFileSet::add(std::unique_ptr<VolumeFileWriter> writer) {
    if (!writer->stage()) {
        error_ = writer->errorString();
        return false;
    }
    files_.push_back(std::move(writer));
    return true;
}

QCoro::Task<bool> VolumeFileSet::commit(QString folder) {
    // In the queue of the volume its files were opened on, with the rest of that device's work.
    const QString volume = files_.empty() ? folder : files_.front()->volume_;
    auto landing = toolkit::awaitDeviceWork(volume, [this, folder] { return land(folder); });
    co_return co_await std::move(landing);
}

bool VolumeFileSet::land(const QString& folder) {
    if (const int error = flushFileSystem(folder)) {
        error_ = QStringLiteral("Cannot flush the volume of %1 (%2)").arg(folder, systemErrorText(error));
        return false;
    }
    std::vector<Placement> placements;
    for (const auto& writer : files_)
        placements.push_back(writer->file_->placement());
    const std::optional<PlacingFailure> failure = placeStaged(placements);
    if (failure) {
        error_ = failure->text();
        return false;
    }
    // Marking comes only after every placement has succeeded, so a failed placement leaves no file
    // marked.
    for (const auto& writer : files_)
        writer->file_->markPlaced();
    return true;
}

}  // namespace quenmar
