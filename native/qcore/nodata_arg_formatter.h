#pragma once

#include <fmt/core.h>

#include "qcore/export.h"

namespace qcore {

// The argument rule of FormatNODATA: the no-data value -16384 prints as "---", ignoring the field's
// width, fill, alignment, sign and precision; every other value formats as fmt formats it.
class QCORE_API NodataArgFormatter {
public:
    using FormatArg = fmt::basic_format_arg<fmt::format_context>;
    static constexpr int kNodata = -16384;

    // The argument to hand to fmt in place of `arg`: one that prints "---" when `arg` holds the
    // no-data value (as a 32- or 64-bit integer, signed or with the same bits unsigned, or as a
    // floating-point number), else `arg` itself.
    static FormatArg Substitute(const FormatArg& arg);
};

}  // namespace qcore
