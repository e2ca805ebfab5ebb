#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace toolkit {

// The page rebuild, coalesced into the next frame: a request marks the page dirty,
// and at the next frame of the window that shows it (Qt's update request, which
// comes before the window paints, and no sooner than the screen's refresh after the
// last rebuild) the page re-reads its state into its persistent widgets once,
// however many requests came in meanwhile. While the page is not on screen in a
// window, the next turn of the event loop stands for the frame. A request made
// during the rebuild itself leads to one more rebuild at the following frame.
// Destroying the rebuilder drops a pending rebuild.
class Rebuilder {
public:
    // shown: the widget whose window paces the rebuilds; null for turns of the loop.
    explicit Rebuilder(std::function<void()> rebuild, QWidget* shown = nullptr);
    Rebuilder(const Rebuilder&) = delete;
    Rebuilder& operator=(const Rebuilder&) = delete;
    ~Rebuilder();

    void request();
    bool isPending() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace toolkit
