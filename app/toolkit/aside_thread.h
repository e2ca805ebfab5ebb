#pragma once

#include <QCoroTask>
#include <functional>
#include <utility>

#include "toolkit/completer.h"

namespace toolkit {

// Starts work on a thread of its own, owned by the application; the closure work
// returns runs on a later turn of the loop, in the error zone. When the application
// ends first, it calls stop on the loop's thread and waits for the thread, so stop
// must make work return at once; the closure then never runs, and nothing of the
// thread runs on into the exit.
void runAside(std::function<std::function<void()>()> work, std::function<void()> stop);

// For a call that waits inside for long (libcurl's SMTP exchange), which no thread of
// the pool should be kept for: the awaiting coroutine goes on with work's result on
// the loop. work must not raise; stop as above. A coroutine whose application ended
// first never goes on.
template <typename T>
QCoro::Task<T> awaitAside(std::function<T()> work, std::function<void()> stop) {
    Completer<T> done;
    runAside(
        [work = std::move(work), done]() -> std::function<void()> {
            return [done, result = work()]() mutable { done.complete(std::move(result)); };
        },
        std::move(stop));
    co_return co_await done;
}

}  // namespace toolkit
