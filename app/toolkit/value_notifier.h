#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace toolkit {

// Something listeners can subscribe to. Listeners run in the error zone, so one
// failing listener neither stops the others nor unwinds into the notifier's caller.
class Listenable {
public:
    using ListenerId = std::uint64_t;

    Listenable() = default;
    Listenable(const Listenable&) = delete;
    Listenable& operator=(const Listenable&) = delete;
    virtual ~Listenable() = default;

    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);
    bool hasListeners() const { return !listeners_->empty(); }

protected:
    void notifyListeners();

private:
    using Listeners = std::vector<std::pair<ListenerId, std::function<void()>>>;
    // The list a notification walks stays as it was while listeners change it:
    // a change made during a notification goes to a copy.
    Listeners& changeable();

    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
    ListenerId nextId_ = 1;
};

// A value that tells its listeners when it really changes. Values are compared
// with ==: plain values by equality, and lists or objects held through a
// std::shared_ptr by identity, so storing a new list object always notifies.
template <typename T>
class ValueNotifier : public Listenable {
public:
    explicit ValueNotifier(T initial = T{}) : value_(std::move(initial)) {}

    const T& value() const { return value_; }

    void setValue(T value) {
        if (value == value_)
            return;
        value_ = std::move(value);
        notifyListeners();
    }

    // Changes the value where it stands, for a value too large to copy for each
    // change; change answers whether it changed anything, and only then are the
    // listeners told.
    template <typename Change>
    void change(Change&& change) {
        if (change(value_))
            notifyListeners();
    }

private:
    T value_;
};

}  // namespace toolkit
