#include "toolkit/value_notifier.h"

#include <algorithm>

#include "toolkit/error_zone.h"

namespace toolkit {

Listenable::ListenerId Listenable::addListener(std::function<void()> listener) {
    const ListenerId id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Listenable::removeListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Listenable::notifyListeners() {
    // A listener may add or remove listeners, or destroy what it listens to:
    // walk a copy.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners)
        runGuarded(listener);
}

}  // namespace toolkit
