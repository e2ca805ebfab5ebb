/*
 * Turns the text of a mountinfo file into one entry per well-formed line, holding the device
 * number, the root and the mount point. ParseMountInfo cuts the text into lines and SplitFields
 * cuts each line at blanks. A line's fixed-position fields are taken only once the line shows the
 * lone "-" separator after its optional fields. DecodeMountField then undoes the kernel's
 * three-digit octal escapes in the two path fields.
 */
#include "usb/mount_table.h"

#include <algorithm>

namespace updater {
namespace {

// Zero-based positions in a mountinfo line: the ID and parent ID come first, then major:minor,
// root and mount point, then options, and optional fields begin at index 6.
constexpr std::size_t kMajorMinorField = 2;
constexpr std::size_t kRootField = 3;
constexpr std::size_t kMountPointField = 4;
constexpr std::size_t kFirstOptionalField = 6;

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t end = std::min(line.find(' '), line.size());
        // A run of blanks yields empty pieces, which are dropped, so "a  b" gives two fields and
        // not three.
        if (end > 0)
            fields.push_back(line.substr(0, end));
        // The min lets the last field, which has no blank after it, empty the view instead of
        // removing past its end.
        line.remove_prefix(std::min(end + 1, line.size()));
    }
    return fields;
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
    std::string decoded;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded, and "i + 3 < size" keeps the
        // third digit inside the field. For example "\040" gives 0*64 + 4*8 + 0 = 32. A backslash
        // near the end or before a non-octal character is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
            IsOctal(field[i + 3])) {
            decoded.push_back(
                static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            decoded.push_back(field[i]);
        }
    }
    return decoded;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const auto fields = SplitFields(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // Optional fields (any number) end with a lone "-" that the file system type follows.
        const auto separator =
            std::find(fields.begin() + std::min(fields.size(), kFirstOptionalField), fields.end(), "-");
        // The search starts at index 6, or at the end of a line with fewer fields. A line with no
        // "-", or with nothing after it, is skipped.
        if (separator == fields.end() || separator + 1 == fields.end())
            continue;
        // Reaching here means the separator sits at index 6 or later, so fields 2 to 4 surely
        // exist.
        entries.push_back({std::string(fields[kMajorMinorField]), DecodeMountField(fields[kRootField]),
                           DecodeMountField(fields[kMountPointField])});
    }
    return entries;
}

}  // namespace updater
