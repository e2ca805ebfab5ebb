#pragma once

#include <QString>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace toolkit {

// The stack of the calling thread. The frames are taken where it is captured and
// named only when the text is asked for: naming a frame scans the symbol table of
// its library, and most errors are handled without anyone reading their stack.
class StackTrace {
public:
    // Leaves out the innermost skipFrames frames (this function's own among them).
    static StackTrace capture(int skipFrames = 1);
    // One frame per line, demangled where possible.
    QString text() const;

private:
    std::vector<void*> frames_;
};

// Base of the errors the application raises: it records the stack where it was
// raised, so the entry point's handler can log where things went wrong.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message);
    explicit Error(const QString& message);
    explicit Error(const char* message) : Error(std::string(message)) {}

    const StackTrace& stack() const noexcept { return stack_; }

private:
    StackTrace stack_;
};

// Text and stack of any error caught as an exception_ptr; errors that are not an
// Error get the stack of the place that describes them.
struct ErrorDescription {
    QString text;
    StackTrace stack;
};
ErrorDescription describeError(const std::exception_ptr& error);

}  // namespace toolkit
