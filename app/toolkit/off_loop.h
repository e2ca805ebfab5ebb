#pragma once

#include <QCoroTask>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace toolkit {

// Runs work on a thread of Qt's pool, then, on a later turn of the event loop,
// then with its result, in the error zone. Only for a system call that may block
// for long on a slow device (a flush), so that it never holds the loop; work
// touches nothing that the loop uses meanwhile. An error of work reaches the
// error zone and then does not run.
void offLoop(std::function<bool()> work, std::function<void(bool)> then);

// Runs work on a thread of Qt's pool; the task ends on the loop once work has
// returned. work must not raise.
QCoro::Task<> onPool(std::function<void()> work);

// For work on data of its own that would hold the loop for long (the parse of a
// large document): the awaiting coroutine goes on with work's result on the loop,
// or with its error raised there. work touches nothing that the loop uses
// meanwhile; what it captures and returns is let go on the loop. Name the task
// before awaiting it: GCC 12 destroys the temporaries of a co_await expression
// twice, a closure among them.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> awaitOffLoop(Work work) {
    std::optional<std::invoke_result_t<Work&>> result;
    std::exception_ptr error;
    // The frame outlives the pool's work: a running task keeps its frame until it ends.
    auto running = onPool([&] {
        try {
            result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
    });
    co_await std::move(running);
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*result);
}

}  // namespace toolkit
