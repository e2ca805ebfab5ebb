#include "toolkit/rebuilder.h"

#include "toolkit/completer.h"

namespace toolkit {

struct Rebuilder::State {
    std::function<void()> rebuild;
    bool pending = false;
};

Rebuilder::Rebuilder(std::function<void()> rebuild) : state_(std::make_shared<State>()) {
    state_->rebuild = std::move(rebuild);
}

Rebuilder::~Rebuilder() { state_->rebuild = nullptr; }

void Rebuilder::request() {
    if (state_->pending)
        return;
    state_->pending = true;
    postToLoop([state = state_] {
        state->pending = false;
        // A copy, so that the owner may go away during its own rebuild.
        if (const auto rebuild = state->rebuild)
            rebuild();
    });
}

bool Rebuilder::isPending() const { return state_->pending; }

}  // namespace toolkit
