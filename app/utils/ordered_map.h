#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace quenmar {

// A map that keeps the order of first insertion: the record files are written in
// that order, and JSON objects keep their members' order. Replacing an entry keeps
// its place. Past a few entries a sorted index finds them, so a lookup or an
// insertion costs log n: an object of a million members from outside must not make
// each of them walk the others. The entries are moved, never copied, when their
// vector grows (a copy of a JSON value copies everything inside it).
//
// The two ignored parameters let nlohmann::basic_json take it as its object type.
template <typename Key, typename Value, typename IgnoredLess = std::less<>, typename IgnoredAllocator = void>
class OrderedMap {
public:
    using key_type = Key;
    using mapped_type = Value;
    // Not pair<const Key, Value>: a const key cannot be moved, so the vector would copy.
    using value_type = std::pair<Key, Value>;
    using Entries = std::vector<value_type>;
    using iterator = typename Entries::iterator;
    using const_iterator = typename Entries::const_iterator;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    // Lets nlohmann look up members by any text type without making a Key first.
    using key_compare = std::less<>;

    OrderedMap() = default;
    OrderedMap(const OrderedMap& other)
        : entries_(other.entries_), index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other)
            *this = OrderedMap(other);
        return *this;
    }
    OrderedMap& operator=(OrderedMap&&) noexcept = default;

    template <typename K>
    iterator find(const K& key) {
        return entries_.begin() + position(key);
    }
    template <typename K>
    const_iterator find(const K& key) const {
        return entries_.begin() + position(key);
    }
    // The value of key, or null when there is none.
    template <typename K>
    const Value* lookup(const K& key) const {
        const Slot slot = slotOf(key);
        return slot.found ? &entries_[slot.position].second : nullptr;
    }
    template <typename K>
    size_type count(const K& key) const {
        return position(key) < entries_.size() ? 1 : 0;
    }
    template <typename K>
    bool contains(const K& key) const {
        return count(key) != 0;
    }

    // Adds key with a value made of args at the end, unless key is there already.
    template <typename K, typename... Args>
    std::pair<iterator, bool> emplace(K&& key, Args&&... args) {
        const Slot slot = slotOf(key);
        if (slot.found)
            return {entries_.begin() + slot.position, false};
        return {append(slot, std::forward<K>(key), std::forward<Args>(args)...), true};
    }
    std::pair<iterator, bool> insert(value_type entry) {
        return emplace(std::move(entry.first), std::move(entry.second));
    }
    // Sets the value of key, in its place when it is there, else at the end.
    template <typename K, typename V>
    void insert_or_assign(K&& key, V&& value) {
        const Slot slot = slotOf(key);
        if (slot.found)
            entries_[slot.position].second = std::forward<V>(value);
        else
            append(slot, std::forward<K>(key), std::forward<V>(value));
    }
    // The value of key, added empty at the end when there is none.
    template <typename K>
    Value& operator[](K&& key) {
        return emplace(std::forward<K>(key)).first->second;
    }

    // Removing walks the index to renumber the entries after it: records and
    // documents from outside never lose entries, only the tests' values do.
    iterator erase(iterator entry) {
        const std::size_t at = std::size_t(entry - entries_.begin());
        if (index_) {
            index_->erase(index_->find(entry->first));
            for (auto& [key, position] : *index_)
                if (position > at)
                    --position;
        }
        return entries_.erase(entry);
    }
    template <typename K>
    size_type erase(const K& key) {
        const std::size_t at = position(key);
        if (at == entries_.size())
            return 0;
        erase(entries_.begin() + std::ptrdiff_t(at));
        return 1;
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const_iterator cbegin() const { return entries_.cbegin(); }
    const_iterator cend() const { return entries_.cend(); }
    size_type size() const { return entries_.size(); }
    size_type max_size() const { return entries_.max_size(); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        index_.reset();
    }

    // Equal entries in the same order.
    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

private:
    using Index = std::map<Key, std::size_t, std::less<>>;
    // Up to this many entries a walk costs less than keeping an index.
    static constexpr std::size_t kWalked = 8;

    // Where key is, or where the index would take it.
    struct Slot {
        bool found = false;
        std::size_t position = 0;  // when found
        typename Index::iterator hint{};
    };
    template <typename K>
    Slot slotOf(const K& key) const {
        if (index_) {
            const auto hint = index_->lower_bound(key);
            if (hint != index_->end() && !(key < hint->first))
                return {true, hint->second, hint};
            return {false, 0, hint};
        }
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key)
                return {true, i, {}};
        return {};
    }
    // Where key is, or size() when it is not there.
    template <typename K>
    std::size_t position(const K& key) const {
        const Slot slot = slotOf(key);
        return slot.found ? slot.position : entries_.size();
    }

    template <typename K, typename... Args>
    iterator append(const Slot& slot, K&& key, Args&&... args) {
        entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        const std::size_t last = entries_.size() - 1;
        if (index_) {
            index_->emplace_hint(slot.hint, entries_[last].first, last);
        } else if (entries_.size() > kWalked) {
            index_ = std::make_unique<Index>();
            for (std::size_t i = 0; i < entries_.size(); ++i)
                index_->emplace(entries_[i].first, i);
        }
        return entries_.begin() + last;
    }

    Entries entries_;
    std::unique_ptr<Index> index_;
};

}  // namespace quenmar
