/*
 * Parses an HTTP Range header and resolves it against a file length. The result is one inclusive
 * byte range, or a verdict: the whole file, nothing satisfiable, or a malformed header. The part
 * after the unit is split at commas into specs of the form first-last, first- or -suffix. Only a
 * lone spec is resolved against the length.
 */
#include "sim/byte_range.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

namespace quenmar::sim {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> number(std::string_view digits) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first non-digit, so the end check refuses text such as "12a". A
    // value too large for 64 bits gives an error and is refused too.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

struct Spec {
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> last;  // for a suffix range: its length
};

std::optional<Spec> parseSpec(std::string_view text) {
    text = trim(text);
    const auto dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto head = text.substr(0, dash);
    const auto tail = text.substr(dash + 1);
    Spec spec;
    if (!head.empty() && !(spec.first = number(head)))
        return std::nullopt;
    if (!tail.empty() && !(spec.last = number(tail)))
        return std::nullopt;
    if (!spec.first && !spec.last)
        return std::nullopt;
    // A reversed spec such as 500-100 counts as malformed, not unsatisfiable.
    if (spec.first && spec.last && *spec.first > *spec.last)
        return std::nullopt;
    return spec;
}

}  // namespace

ByteRange ByteRange::resolve(std::string_view header, std::uint64_t length) {
    header = trim(header);
    constexpr std::string_view unit = "bytes=";
    if (header.size() < unit.size())
        return {Kind::Malformed};
    // The unit is compared case-insensitively, so "Bytes=" is accepted.
    for (std::size_t i = 0; i < unit.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) != unit[i])
            return {Kind::Malformed};
    }
    std::vector<Spec> specs;
    std::string_view rest = header.substr(unit.size());
    while (true) {
        const auto comma = rest.find(',');
        const auto spec = parseSpec(rest.substr(0, comma));
        if (!spec)
            return {Kind::Malformed};
        specs.push_back(*spec);
        if (comma == std::string_view::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    // Every spec is parsed before this check, so one bad spec among several still makes the header
    // malformed rather than whole.
    if (specs.size() > 1)
        return {Kind::Whole};

    const Spec& spec = specs.front();
    if (!spec.first) {  // suffix: the last N bytes
        if (*spec.last == 0 || length == 0)
            return {Kind::Unsatisfiable};
        // Example: a suffix of 500 on a 300-byte file takes all 300 bytes, giving 0-299. On a
        // 1000-byte file it gives 500-999.
        const std::uint64_t count = std::min(*spec.last, length);
        return {Kind::Partial, length - count, length - 1};
    }
    if (*spec.first >= length)
        return {Kind::Unsatisfiable};
    // Example: 100-5000 on a 1000-byte file is clamped to 100-999, and an open 100- also runs to
    // 999.
    const std::uint64_t last = spec.last ? std::min(*spec.last, length - 1) : length - 1;
    return {Kind::Partial, *spec.first, last};
}

}  // namespace quenmar::sim
