/*
 * Routes uncaught errors to one replaceable handler, or to stderr when none is set. spawn wraps a
 * task nobody awaits in a coroutine that catches its error and counts the task while it runs.
 * endingOf keeps an awaited error for the caller instead of raising it.
 */
#include "toolkit/error_zone.h"

#include <QScopeGuard>
#include <cstdio>

#include "toolkit/error.h"

namespace toolkit {

namespace {

ErrorHandler& handler() {
    static ErrorHandler instance;
    return instance;
}

int running = 0;

QCoro::Task<> guard(QCoro::Task<> task) {
    ++running;
    // The count falls however the task ends, by return or by a caught error.
    const auto ended = qScopeGuard([] { --running; });
    try {
        co_await std::move(task);
    } catch (...) {
        reportError(std::current_exception());
    }
}

}  // namespace

void setErrorHandler(ErrorHandler newHandler) { handler() = std::move(newHandler); }

void reportError(const std::exception_ptr& error) noexcept {
    try {
        const ErrorDescription description = describeError(error);
        if (handler()) {
            // The stack is named only here, once something will read its text.
            handler()(description.text, description.stack.text());
        } else {
            std::fprintf(stderr, "Unhandled error: %s\n%s", description.text.toLocal8Bit().constData(),
                         description.stack.text().toLocal8Bit().constData());
        }
    } catch (...) {
        // The handler itself failed; there is nowhere left to report to.
        std::fputs("The error handler failed while reporting an error\n", stderr);
    }
}

void spawn(QCoro::Task<> task) { guard(std::move(task)); }

QCoro::Task<Ending> endingOf(QCoro::Task<> work) {
    Ending ending;
    try {
        co_await std::move(work);
    } catch (...) {
        // Kept, not raised, so the caller can await again after looking at it.
        ending.failure = std::current_exception();
    }
    co_return ending;
}

int spawnedTasks() { return running; }

}  // namespace toolkit
