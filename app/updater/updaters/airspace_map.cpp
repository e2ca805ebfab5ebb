#include "updater/updaters/airspace_map.h"

#include <algorithm>

namespace quenmar {

const AirspaceFile* AirspaceMap::find(const QString& area) const {
    const auto found = std::ranges::find(files_, area, &AirspaceFile::area);
    return found == files_.end() ? nullptr : &*found;
}

void AirspaceMap::put(AirspaceFile file) {
    const auto found = std::ranges::find(files_, file.area, &AirspaceFile::area);
    if (found == files_.end())
        files_.push_back(std::move(file));
    else
        *found = std::move(file);
}

void AirspaceMap::remove(const QString& area) {
    std::erase_if(files_, [&area](const AirspaceFile& file) { return file.area == area; });
}

}  // namespace quenmar
