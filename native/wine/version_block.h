#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

// A version resource (the tree of length/value-length/type/key nodes) held in memory.
// Queries never look outside the bytes given; a node that runs past its parent or past
// the bytes given is not read.
class VersionBlock {
public:
    struct Value {
        std::size_t offset;    // first byte of the value, from the block start
        std::size_t nodeEnd;   // end of the node that holds it
        std::uint16_t length;  // the node's value length (units for text, bytes for binary)
        bool text;
    };

    explicit VersionBlock(std::string_view bytes);

    // Walks the "\"-separated components of path (UTF-8, case-insensitive); empty components
    // are skipped, so "\" names the root. Absent for a 16-bit-era block or a missing node.
    std::optional<Value> Find(std::string_view path) const;

    // Whether the value's bytes lie wholly inside its node.
    bool Holds(const Value& value) const;

    // The value read as UTF-16 text up to its NUL, one byte (the low one) per unit.
    std::string NarrowText(const Value& value) const;

    std::optional<std::string> QueryText(std::string_view path) const;

private:
    struct Node {
        std::size_t start;
        std::size_t end;
        std::size_t keyUnits;
        std::size_t valueOffset;
        std::size_t childrenOffset;
        std::uint16_t valueLength;
        bool text;
    };

    std::optional<Node> ReadNode(std::size_t start, std::size_t limit) const;
    std::optional<Node> FindChild(const Node& parent, std::u16string_view key) const;
    bool KeyEquals(const Node& node, std::u16string_view key) const;
    char16_t UnitAt(std::size_t offset) const;

    std::string_view bytes_;
};

}  // namespace updater
