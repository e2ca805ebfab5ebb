/*
 * Formats through fmt after swapping each argument that holds the no-data value for a marker that
 * prints dashes, then repairs the text into valid UTF-8.
 */
#include "qcore/format_nodata.h"

#include <vector>

#include "qcore/nodata_arg_formatter.h"
#include "qcore/utf8.h"

namespace qcore {

std::string FormatNODATA(const char* format, fmt::format_args args) {
    std::vector<NodataArgFormatter::FormatArg> substituted;
    bool anyNodata = false;
    for (int i = 0;; ++i) {
        const NodataArgFormatter::FormatArg arg = args.get(i);
        if (!arg)
            break;
        substituted.push_back(NodataArgFormatter::Substitute(arg));
        // A changed type marks a substitution; e.g. -16384 passed as int becomes the marker, so
        // "{:5d}" still parses and prints "---".
        anyNodata = anyNodata || substituted.back().type() != arg.type();
    }
    const fmt::string_view text = format ? fmt::string_view(format) : fmt::string_view();
    // Without a no-data value the arguments go to fmt untouched, named ones included.
    std::string result =
        anyNodata ? fmt::vformat(text, fmt::format_args(substituted.data(), static_cast<int>(substituted.size())))
                  : fmt::vformat(text, args);
    internal::UTF8::MakeValidUTF8(result);
    return result;
}

}  // namespace qcore
