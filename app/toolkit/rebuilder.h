#pragma once

#include <functional>
#include <memory>

namespace toolkit {

// The page rebuild: a request marks the page dirty, and on the next turn of the
// event loop the page re-reads its state into its persistent widgets once, however
// many requests came in meanwhile. A request made during the rebuild itself leads
// to one more rebuild on the following turn. Destroying the rebuilder drops a
// pending rebuild.
class Rebuilder {
public:
    explicit Rebuilder(std::function<void()> rebuild);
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
