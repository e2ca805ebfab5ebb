/*
 * Reads a version resource as a tree of nodes within the given bytes. Each node starts with its
 * total length, value length and type, followed by a NUL-terminated UTF-16 key, the value and the
 * child nodes, each part aligned to 4 bytes from the block start. Find walks a path from the root
 * through FindChild, which reads children one by one with ReadNode and matches keys with
 * KeyEquals. Because ReadNode bounds every node by its parent, later reads through UnitAt stay
 * inside bytes_.
 */
#include "wine/version_block.h"

#include <algorithm>

#include "common/little_endian.h"
#include "wine/lower_case_table.h"
#include "wine/wide_text.h"

namespace updater {
namespace {

constexpr std::size_t kNodeHeaderSize = 6;  // total length, value length, type
constexpr std::size_t kKeyOffset = 6;
constexpr std::uint16_t kTextType = 1;
// In 16-bit-era blocks the key starts where later blocks keep the type, so this byte is text.
constexpr std::size_t kWin16ProbeOffset = 4;
constexpr unsigned char kWin16KeyMinimum = 0x20;

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::size_t AlignTo4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

}  // namespace

VersionBlock::VersionBlock(std::string_view bytes) : bytes_(bytes) {
    // A block too short to state its length keeps all its bytes. Otherwise the view is cut to the
    // stated length, and substr leaves it whole when that length exceeds the bytes.
    if (const auto total = ReadU16(bytes, 0))
        bytes_ = bytes.substr(0, *total);
}

// Callers must already know that two bytes at offset lie inside bytes_, since the optional is
// dereferenced unchecked.
char16_t VersionBlock::UnitAt(std::size_t offset) const { return static_cast<char16_t>(*ReadU16(bytes_, offset)); }

std::optional<VersionBlock::Node> VersionBlock::ReadNode(std::size_t start, std::size_t limit) const {
    // start > limit is tested first so that limit - start cannot wrap; the six header bytes are
    // then known to be inside.
    if (start > limit || limit - start < kNodeHeaderSize)
        return std::nullopt;
    // A node must lie wholly inside its parent: a cut-off one could yield a cut-off text.
    const std::uint16_t total = *ReadU16(bytes_, start);
    // A zero length is refused, which also guarantees that FindChild's loop always moves forward.
    if (total == 0 || total > limit - start)
        return std::nullopt;
    Node node{};
    node.start = start;
    node.end = start + total;
    node.valueLength = *ReadU16(bytes_, start + 2);
    node.text = *ReadU16(bytes_, start + 4) == kTextType;
    std::size_t keyEnd = start + kKeyOffset;
    // The key starts at byte 6 and runs in 2-byte units to a NUL unit that must lie inside the
    // node. For key "A" at an aligned start, keyEnd is start + 8, giving 1 unit and a value at
    // AlignTo4(start + 10) = start + 12.
    while (true) {
        if (keyEnd + 2 > node.end)
            return std::nullopt;  // key without NUL inside the node
        if (UnitAt(keyEnd) == 0)
            break;
        keyEnd += 2;
    }
    node.keyUnits = (keyEnd - start - kKeyOffset) / 2;
    node.valueOffset = AlignTo4(keyEnd + 2);
    // Text values count 16-bit units and binary values count bytes. Neither offset is checked
    // against end here, so childrenOffset past end simply leaves FindChild with no children, and
    // Holds and NarrowText bound the value.
    const std::size_t valueBytes = node.text ? std::size_t{node.valueLength} * 2 : node.valueLength;
    node.childrenOffset = AlignTo4(node.valueOffset + valueBytes);
    return node;
}

bool VersionBlock::KeyEquals(const Node& node, std::u16string_view key) const {
    if (node.keyUnits != key.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (LowerCaseUnit(UnitAt(node.start + kKeyOffset + 2 * i)) != LowerCaseUnit(key[i]))
            return false;
    }
    return true;
}

std::optional<VersionBlock::Node> VersionBlock::FindChild(const Node& parent, std::u16string_view key) const {
    std::size_t offset = parent.childrenOffset;
    // Each child is read with the parent's end as its limit, so a child cannot run past its
    // parent.
    while (offset < parent.end) {
        const auto child = ReadNode(offset, parent.end);
        if (!child)
            return std::nullopt;
        if (KeyEquals(*child, key))
            return child;
        // The next sibling starts at the 4-byte boundary after this child's total length, which
        // ReadNode has already checked to be nonzero and inside the parent.
        offset = AlignTo4(offset + *ReadU16(bytes_, offset));
    }
    return std::nullopt;
}

std::optional<VersionBlock::Value> VersionBlock::Find(std::string_view path) const {
    // Later blocks keep the type at byte 4. A byte at or above kWin16KeyMinimum there marks a
    // 16-bit-era block, whose layout is not read.
    if (bytes_.size() > kWin16ProbeOffset &&
        static_cast<unsigned char>(bytes_[kWin16ProbeOffset]) >= kWin16KeyMinimum) {
        return std::nullopt;
    }
    auto node = ReadNode(0, bytes_.size());
    // "\A\\B" gives the components "", "A", "" and "B", and only A and B are looked up. A missing
    // one empties node and ends the loop.
    while (node && !path.empty()) {
        const std::size_t separator = std::min(path.find('\\'), path.size());
        const std::string_view component = path.substr(0, separator);
        path.remove_prefix(std::min(separator + 1, path.size()));
        if (!component.empty())
            node = FindChild(*node, Utf8ToWide(component));
    }
    if (!node)
        return std::nullopt;
    // The node's end travels with the value, so Holds and NarrowText can bound their reads without
    // the Node.
    return Value{node->valueOffset, node->end, node->valueLength, node->text};
}

bool VersionBlock::Holds(const Value& value) const {
    const std::size_t size = value.text ? std::size_t{value.length} * 2 : value.length;
    // offset <= nodeEnd is tested first so the subtraction cannot wrap. For example, offset 40,
    // nodeEnd 60 and text length 10 need 20 bytes, which fits.
    return value.offset <= value.nodeEnd && value.nodeEnd - value.offset >= size;
}

std::string VersionBlock::NarrowText(const Value& value) const {
    std::string text;
    // A zero length gives empty text even if bytes follow. Otherwise the loop below stops at a NUL
    // unit or at the node's end, not at the stated length.
    if (value.length == 0)
        return text;
    for (std::size_t offset = value.offset; offset + 2 <= value.nodeEnd && UnitAt(offset) != 0; offset += 2) {
        text.push_back(static_cast<char>(UnitAt(offset) & 0xFF));
    }
    return text;
}

// No Holds check is made here; NarrowText already keeps within the node's end.
std::optional<std::string> VersionBlock::QueryText(std::string_view path) const {
    const auto value = Find(path);
    if (!value)
        return std::nullopt;
    return NarrowText(*value);
}

}  // namespace updater
