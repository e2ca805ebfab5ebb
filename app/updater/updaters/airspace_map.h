#pragma once

#include <deque>
#include <map>
#include <optional>

#include "updater/updaters/airspace_file.h"

namespace quenmar {

// Airspace files keyed by area, kept in the order their areas were first added.
// Lists can name hundreds of thousands of areas: finding, adding and removing an
// area each cost O(log n), and no addition moves the files already held (which
// would hold the loop for as long as a copy of them all takes).
class AirspaceMap {
    using Slots = std::deque<std::optional<AirspaceFile>>;

public:
    // Walks the files in order, over the places that removed files left empty.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = AirspaceFile;
        using difference_type = std::ptrdiff_t;
        using pointer = const AirspaceFile*;
        using reference = const AirspaceFile&;

        const_iterator() = default;
        const_iterator(Slots::const_iterator at, Slots::const_iterator end);
        reference operator*() const { return **at_; }
        pointer operator->() const { return &**at_; }
        const_iterator& operator++();
        const_iterator operator++(int);
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        void skipEmpty();
        Slots::const_iterator at_;
        Slots::const_iterator end_;
    };

    // The file of area, or null.
    const AirspaceFile* find(const QString& area) const;
    // Adds file, or replaces the file of its area where that one stands.
    void put(AirspaceFile file);
    // put(file) when its area has no file yet or only one of an earlier date.
    void keepNewest(AirspaceFile file);
    // False when area had no file.
    bool remove(const QString& area);

    // The files by their places, in order: a place keeps its file, or has none
    // once it was removed, while files are added or replaced (not removed).
    std::size_t places() const { return files_.size(); }
    const AirspaceFile* at(std::size_t place) const { return files_[place] ? &*files_[place] : nullptr; }

    bool empty() const { return places_.empty(); }
    std::size_t size() const { return places_.size(); }
    const_iterator begin() const { return const_iterator(files_.begin(), files_.end()); }
    const_iterator end() const { return const_iterator(files_.end(), files_.end()); }
    // The same files in the same order.
    bool operator==(const AirspaceMap& other) const;

private:
    // Adds file (moved from) where its area is new and answers null; else the
    // place of its area's file, file left as it is.
    std::optional<AirspaceFile>* placeOf(AirspaceFile& file);

    Slots files_;
    std::map<QString, std::size_t> places_;  // area -> its place in files_
};

}  // namespace quenmar
