#include "qcore/nodata_arg_formatter.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace qcore {

namespace {

// Stands for a no-data argument of type T.
template <typename T>
struct Nodata {};

}  // namespace

}  // namespace qcore

// Parses the field as fmt would for T, so that the same fields are accepted and automatic argument
// numbering stays in step, then prints the dashes alone.
template <typename T>
struct fmt::formatter<qcore::Nodata<T>> : fmt::formatter<T> {
    template <typename FormatContext>
    auto format(const qcore::Nodata<T>&, FormatContext& ctx) const -> decltype(ctx.out()) {
        constexpr std::string_view kDashes = "---";
        return std::copy(kDashes.begin(), kDashes.end(), ctx.out());
    }
};

namespace qcore {

namespace {

using FormatArg = NodataArgFormatter::FormatArg;

template <typename T>
FormatArg nodataArg() {
    static const Nodata<T> marker;
    static const auto store = fmt::make_format_args(marker);
    return fmt::format_args(store).get(0);
}

class Substitution {
public:
    explicit Substitution(const FormatArg& original) : original_(original) {}

    FormatArg operator()(int value) const { return pick(value == NodataArgFormatter::kNodata, value); }
    FormatArg operator()(unsigned value) const {
        return pick(value == static_cast<unsigned>(NodataArgFormatter::kNodata), value);
    }
    FormatArg operator()(long long value) const { return pick(value == NodataArgFormatter::kNodata, value); }
    FormatArg operator()(unsigned long long value) const {
        return pick(value == static_cast<unsigned long long>(static_cast<long long>(NodataArgFormatter::kNodata)),
                    value);
    }
    // fmt of old widened float to double, so a float holds the no-data value too.
    FormatArg operator()(float value) const { return pick(value == NodataArgFormatter::kNodata, value); }
    FormatArg operator()(double value) const { return pick(value == NodataArgFormatter::kNodata, value); }
    FormatArg operator()(long double value) const { return pick(value == NodataArgFormatter::kNodata, value); }
    template <typename Other>
    FormatArg operator()(const Other&) const {
        return original_;
    }

private:
    template <typename T>
    FormatArg pick(bool nodata, T) const {
        return nodata ? nodataArg<T>() : original_;
    }

    const FormatArg& original_;
};

}  // namespace

NodataArgFormatter::FormatArg NodataArgFormatter::Substitute(const FormatArg& arg) {
    return fmt::visit_format_arg(Substitution(arg), arg);
}

}  // namespace qcore
