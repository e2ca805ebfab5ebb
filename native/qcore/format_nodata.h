#pragma once

#include <string>

#include <fmt/core.h>

#include "qcore/export.h"

namespace qcore {

// Formats like fmt, except that the no-data value -16384 prints as "---" (see NodataArgFormatter).
// The result is repaired into valid UTF-8. Errors of the format string raise fmt::format_error.
// Named arguments are not supported together with a no-data value.
QCORE_API std::string FormatNODATA(const char* format, fmt::format_args args);

template <typename... Args>
std::string FormatNODATA(const char* format, const Args&... args) {
    return FormatNODATA(format, fmt::format_args(fmt::make_format_args(args...)));
}

}  // namespace qcore
