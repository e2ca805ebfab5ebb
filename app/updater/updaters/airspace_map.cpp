/*
 * Keeps files in a deque of optional slots, and an ordered map from area to slot index. Removing a
 * file empties its slot instead of erasing it, so the indices of the other files stay valid. The
 * iterator skips empty slots, and remove compacts the deque once the empty slots outnumber the
 * files.
 */
#include "updater/updaters/airspace_map.h"

#include <algorithm>

namespace quenmar {

AirspaceMap::const_iterator::const_iterator(Slots::const_iterator at, Slots::const_iterator end) : at_(at), end_(end) {
    skipEmpty();
}

AirspaceMap::const_iterator& AirspaceMap::const_iterator::operator++() {
    ++at_;
    skipEmpty();
    return *this;
}

AirspaceMap::const_iterator AirspaceMap::const_iterator::operator++(int) {
    const_iterator before = *this;
    ++*this;
    return before;
}

void AirspaceMap::const_iterator::skipEmpty() {
    // Stopping at end_ keeps an iterator from running past the last slot.
    while (at_ != end_ && !at_->has_value())
        ++at_;
}

const AirspaceFile* AirspaceMap::find(const QString& area) const {
    const auto found = places_.find(area);
    // The pointer survives later additions, because push_back on a deque keeps references to
    // existing elements. A remove that compacts invalidates it.
    return found == places_.end() ? nullptr : &*files_[found->second];
}

std::optional<AirspaceFile>* AirspaceMap::placeOf(AirspaceFile& file) {
    // The index stored for a new area is the slot that push_back is about to add. file is moved
    // only in that case.
    const auto [place, added] = places_.try_emplace(file.area, files_.size());
    if (!added)
        return &files_[place->second];
    files_.push_back(std::move(file));
    return nullptr;
}

void AirspaceMap::put(AirspaceFile file) {
    if (std::optional<AirspaceFile>* kept = placeOf(file))
        *kept = std::move(file);
}

void AirspaceMap::keepNewest(AirspaceFile file) {
    std::optional<AirspaceFile>* kept = placeOf(file);
    // The comparison is strict, so of two files with the same date the one already held stays.
    // kept is never empty, because places_ names only filled slots.
    if (kept && (*kept)->date < file.date)
        *kept = std::move(file);
}

bool AirspaceMap::remove(const QString& area) {
    const auto found = places_.find(area);
    if (found == places_.end())
        return false;
    files_[found->second].reset();
    places_.erase(found);
    // Once most places are empty they are given back, keeping the order.
    if (files_.size() > 2 * places_.size() + 16) {
        std::erase_if(files_, [](const std::optional<AirspaceFile>& file) { return !file; });
        for (std::size_t index = 0; index < files_.size(); ++index)
            places_[files_[index]->area] = index;
    }
    return true;
}

bool AirspaceMap::operator==(const AirspaceMap& other) const {
    // Sizes are compared first, so a shorter map cannot match a prefix of the other. std::equal
    // then compares files in order, skipping empty slots on both sides.
    return size() == other.size() && std::equal(begin(), end(), other.begin());
}

}  // namespace quenmar
