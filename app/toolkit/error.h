#pragma once

#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

namespace toolkit {

// The stack of the calling thread, one frame per line, demangled where possible.
QString captureStackTrace(int skipFrames = 1);

// Base of the errors the application raises: it records the stack where it was
// raised, so the entry point's handler can log where things went wrong.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message);
    explicit Error(const QString& message);
    explicit Error(const char* message) : Error(std::string(message)) {}

    const QString& stackTrace() const noexcept { return stack_; }

private:
    QString stack_;
};

// Text and stack of any error caught as an exception_ptr; errors that are not an
// Error get the stack of the place that describes them.
struct ErrorDescription {
    QString text;
    QString stack;
};
ErrorDescription describeError(const std::exception_ptr& error);

}  // namespace toolkit
