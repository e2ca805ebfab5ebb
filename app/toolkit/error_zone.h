#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

namespace toolkit {

// The error zone: every error that nothing else catches, in any task, timer or
// listener, ends in one handler (the entry point's), and the program goes on.
using ErrorHandler = std::function<void(const QString& error, const QString& stack)>;

void setErrorHandler(ErrorHandler handler);

// Hands a caught error to the handler. Without a handler the error is printed.
void reportError(const std::exception_ptr& error) noexcept;

// Runs body; whatever it throws goes to the handler instead of unwinding further
// (through the event loop, or through a native library that called us).
template <typename Body>
void runGuarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        reportError(std::current_exception());
    }
}

// Starts a task that nobody awaits. QCoro drops the exception of such a task,
// so this awaits it and hands any error to the handler.
void spawn(QCoro::Task<> task);
// The same for a task of an object that may be let go before the task ends (a
// service dropped by a test, a page closed): the task keeps its owner alive.
template <typename T>
void spawn(std::shared_ptr<const void> owner, QCoro::Task<T> task) {
    // Parameters, not captures: the coroutine's frame holds the owner until the end.
    spawn([]([[maybe_unused]] std::shared_ptr<const void> keptAlive, QCoro::Task<T> work) -> QCoro::Task<> {
        co_await std::move(work);
    }(std::move(owner), std::move(task)));
}

// How awaited work ended: the error it raised, null when none. A type of its own,
// since a task cannot give an exception_ptr as its value.
struct Ending {
    std::exception_ptr failure;
};
// Awaits work and tells how it ended. A coroutine cannot await inside a handler, so
// callers that await after a failure take the error from here.
QCoro::Task<Ending> endingOf(QCoro::Task<> work);

// How many tasks handed to spawn have not ended yet. Tests let them end before they
// tear down what the tasks use.
int spawnedTasks();

}  // namespace toolkit
