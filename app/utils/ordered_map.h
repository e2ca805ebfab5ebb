#pragma once

#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

namespace quenmar {

// A map from text to Value that keeps the order of first insertion: the record
// files are written in that order. Replacing an entry keeps its place. Records are
// small, so lookups walk the list.
template <typename Value>
class OrderedMap {
public:
    using Entry = std::pair<QString, Value>;

    const Value* find(const QString& key) const {
        const auto found =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.first == key; });
        return found == entries_.end() ? nullptr : &found->second;
    }
    Value* find(const QString& key) { return const_cast<Value*>(std::as_const(*this).find(key)); }
    bool contains(const QString& key) const { return find(key) != nullptr; }

    // The entry of key, added empty at the end when there is none.
    Value& operator[](const QString& key) {
        if (Value* value = find(key))
            return *value;
        return entries_.emplace_back(key, Value{}).second;
    }
    void set(const QString& key, Value value) {
        if (Value* existing = find(key))
            *existing = std::move(value);
        else
            entries_.emplace_back(key, std::move(value));
    }

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

}  // namespace quenmar
