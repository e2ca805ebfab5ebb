#pragma once

#include <QCoroTask>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace toolkit {

// Runs work on a later turn of the event loop, in the error zone. Once the
// application has gone, work is dropped. Another thread may post only while the
// application is there (the threads App starts end before it goes).
void postToLoop(std::function<void()> work);

// Whether this is the loop's thread; true while there is no application.
bool onLoopThread();

// A result that one side completes and one coroutine awaits; the first completion
// wins. The awaiting coroutine resumes on a later turn of the loop, never inside
// complete(), so whoever completes (a signal handler, a cancel) finishes first.
template <typename T>
class Completer {
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    bool isCompleted() const { return state_->value.has_value(); }

    void complete(T value) {
        if (state_->value)
            return;
        state_->value = std::move(value);
        if (!state_->waiter)
            return;
        postToLoop([state = state_] {
            if (auto waiter = std::exchange(state->waiter, {}))
                waiter.resume();
        });
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        // A coroutine destroyed while it waits must not be resumed later.
        ~Awaiter() {
            if (state_->waiter == handle_)
                state_->waiter = {};
        }
        bool await_ready() const noexcept { return state_->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept {
            handle_ = handle;
            state_->waiter = handle;
        }
        T await_resume() { return *state_->value; }

    private:
        std::shared_ptr<State> state_;
        std::coroutine_handle<> handle_;
    };

    Awaiter operator co_await() const { return Awaiter(state_); }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Resumes the awaiting coroutine on a later turn of the event loop, so that work
// done in synchronous steps lets everything else run between them.
QCoro::Task<> nextTurn();

}  // namespace toolkit
