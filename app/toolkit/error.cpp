/*
 * Takes raw return addresses with backtrace when a stack is captured and turns them into text only
 * on request, demangling each symbol line. Error captures one as it is constructed. describeError
 * rethrows a stored exception to get its message, and a stack from the Error or from the place
 * that describes it.
 */
#include "toolkit/error.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace toolkit {

namespace {

// backtrace_symbols gives "binary(mangled+0x12) [0xaddr]"; show the demangled name.
QString demangleFrame(const char* frame) {
    std::string text(frame);
    const auto open = text.find('(');
    const auto plus = text.find('+', open == std::string::npos ? 0 : open);
    // Without a '(' or with nothing between it and the '+' after it, the line is kept as given.
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1)
        return QString::fromStdString(text);
    const std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    // A name that does not demangle keeps the line as it was.
    if (status != 0 || !name)
        return QString::fromStdString(text);
    return QString::fromStdString(text.substr(0, open + 1) + name.get() + text.substr(plus));
}

}  // namespace

StackTrace StackTrace::capture(int skipFrames) {
    constexpr int kMaxFrames = 48;
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    StackTrace stack;
    // Skipping as many frames as were taken, or more, leaves the stack empty.
    if (skipFrames < count)
        stack.frames_.assign(frames + skipFrames, frames + count);
    return stack;
}

QString StackTrace::text() const {
    const int count = static_cast<int>(frames_.size());
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames_.data(), count), &std::free);
    QString stack;
    for (int i = 0; i < count; ++i) {
        stack += QStringLiteral("#%1 ").arg(i);
        // If backtrace_symbols fails, each frame is still numbered, with a question mark.
        stack += symbols ? demangleFrame(symbols.get()[i]) : QStringLiteral("?");
        stack += QLatin1Char('\n');
    }
    return stack;
}

// Skips two frames: capture's own and this constructor's.
Error::Error(const std::string& message) : std::runtime_error(message), stack_(StackTrace::capture(2)) {}

Error::Error(const QString& message) : Error(message.toStdString()) {}

ErrorDescription describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return {QString::fromUtf8(e.what()), e.stack()};
    } catch (const std::exception& e) {
        // An exception that is not an Error carries no stack, so the stack of this call is taken,
        // with capture's and describeError's frames left out.
        return {QString::fromUtf8(e.what()), StackTrace::capture(2)};
    } catch (...) {
        return {QStringLiteral("unknown error"), StackTrace::capture(2)};
    }
}

}  // namespace toolkit
