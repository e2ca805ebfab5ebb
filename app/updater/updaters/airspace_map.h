#pragma once

#include <vector>

#include "updater/updaters/airspace_file.h"

namespace quenmar {

// Airspace files keyed by area, kept in the order their areas were first added.
class AirspaceMap {
public:
    using const_iterator = std::vector<AirspaceFile>::const_iterator;

    // The file of area, or null.
    const AirspaceFile* find(const QString& area) const;
    // Adds file, or replaces the file of its area where that one stands.
    void put(AirspaceFile file);
    void remove(const QString& area);

    bool empty() const { return files_.empty(); }
    std::size_t size() const { return files_.size(); }
    const_iterator begin() const { return files_.begin(); }
    const_iterator end() const { return files_.end(); }
    bool operator==(const AirspaceMap& other) const = default;

private:
    std::vector<AirspaceFile> files_;
};

}  // namespace quenmar
