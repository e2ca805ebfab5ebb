#pragma once

#include <QCoroTask>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace toolkit {

// The threads that work taken off the loop runs on. Work that waits for a device
// (a flush, an unmount) has a few threads of its own, apart from Qt's pool where
// the parses run: a slow device then neither queues behind a parse nor keeps a
// core's thread from one.
enum class Pool { computing, devices };

// Runs work on a thread of pool; the task ends on the loop once work has returned.
// work must not raise.
QCoro::Task<> onPool(std::function<void()> work, Pool pool = Pool::computing);

// Runs work on a thread of pool while the loop turns; the awaiting coroutine goes on
// with work's result on the loop, or with its error raised there. work touches
// nothing that the loop uses meanwhile; what it captures and returns is let go on
// the loop. Name the task before awaiting it: GCC 12 destroys the temporaries of a
// co_await expression twice, a closure among them.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> awaitOnPool(Work work, Pool pool) {
    std::optional<std::invoke_result_t<Work&>> result;
    std::exception_ptr error;
    // The frame outlives the pool's work: a running task keeps its frame until it ends.
    auto running = onPool(
        [&] {
            try {
                result.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
        },
        pool);
    co_await std::move(running);
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*result);
}

// For work on data of its own that would hold the loop for long (the parse of a
// large document).
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> awaitOffLoop(Work work) {
    return awaitOnPool(std::move(work), Pool::computing);
}

// For a system call that may wait for long on a slow device (a flush, an unmount).
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> awaitDeviceWork(Work work) {
    return awaitOnPool(std::move(work), Pool::devices);
}

// The callback form of awaitDeviceWork, for code that is not a coroutine: then gets
// work's result on a later turn of the loop, in the error zone. When work raises,
// its error goes to the error zone and then is not called.
void deviceWork(std::function<bool()> work, std::function<void(bool)> then);

}  // namespace toolkit
