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
    auto landing = toolkit::awaitDeviceWork(folder, [this, folder] { return land(folder); });
    co_return co_await std::move(landing);
}

bool VolumeFileSet::land(const QString& folder) {
    if (!flush(folder))
        return false;
    for (const auto& file : files_) {
        if (!file->takeName()) {
            error_ = file->errorString();
            return false;
        }
    }
    return flush(folder);
}

bool VolumeFileSet::flush(const QString& folder) {
    const int error = flushFileSystem(folder);
    if (error != 0)
        error_ = QStringLiteral("Cannot flush the volume of %1 (%2)").arg(folder, systemErrorText(error));
    return error == 0;
}

}  // namespace quenmar
