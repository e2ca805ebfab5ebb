#include "toolkit/value_notifier.h"

#include <algorithm>

#include "toolkit/error_zone.h"

namespace toolkit {

Listenable::Listeners& Listenable::changeable() {
    if (listeners_.use_count() > 1)
        listeners_ = std::make_shared<Listeners>(*listeners_);
    return *listeners_;
}

Listenable::ListenerId Listenable::addListener(std::function<void()> listener) {
    const ListenerId id = nextId_++;
    changeable().emplace_back(id, std::move(listener));
    return id;
}

void Listenable::removeListener(ListenerId id) {
    std::erase_if(changeable(), [id](const auto& entry) { return entry.first == id; });
}

void Listenable::notifyListeners() {
    // A listener may add or remove listeners, or destroy what it listens to: the
    // list walked here stays whole, and is not copied unless one of them does.
    const std::shared_ptr<const Listeners> listeners = listeners_;
    for (const auto& [id, listener] : *listeners)
        runGuarded(listener);
}

}  // namespace toolkit
