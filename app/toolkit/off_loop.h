#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace toolkit {

namespace detail {

// Hands a job to the threads that run it.
using Threads = std::function<void(std::function<void()> job)>;

// Qt's pool, where the parses run.
Threads computingThreads();
// The queue of the volume at root (DeviceQueue): a slow device then neither waits
// behind a parse nor keeps a core's thread from one, nor holds another device.
Threads deviceThreads(const QString& root);

// Runs work on threads; the task ends on the loop once work has returned. work must
// not raise.
QCoro::Task<> runOn(Threads threads, std::function<void()> work);

// Runs work on threads while the loop turns; the awaiting coroutine goes on with
// work's result on the loop, or with its error raised there. work touches nothing
// that the loop uses meanwhile; what it captures and returns is let go on the loop.
// Name the task before awaiting it: GCC 12 destroys the temporaries of a co_await
// expression twice, a closure among them.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> awaitOn(Threads threads, Work work) {
    std::optional<std::invoke_result_t<Work&>> result;
    std::exception_ptr error;
    // The frame outlives the work: a running task keeps its frame until it ends.
    auto running = runOn(std::move(threads), [&] {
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

}  // namespace detail

// For work on data of its own that would hold the loop for long (the parse of a
// large document).
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> awaitOffLoop(Work work) {
    return detail::awaitOn(detail::computingThreads(), std::move(work));
}

// For a system call that may wait for long on the device of the volume at root (a
// read, a flush, a rename, an unmount): it runs in that volume's queue, so a device
// that stops answering holds only its own work. root names the volume as the caller
// writes under it.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> awaitDeviceWork(const QString& root, Work work) {
    return detail::awaitOn(detail::deviceThreads(root), std::move(work));
}

}  // namespace toolkit
