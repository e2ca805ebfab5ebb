/*
 * Builds the bytes of a Windows version resource from the product fields: a fixed block holding
 * the version numbers, a string table of seven entries, and a translation entry. node() writes
 * each block as a little-endian header of total length, value length and type, followed by a
 * zero-terminated UTF-16 key padded to four bytes. Its value and children follow, and node()
 * patches its own total length in at the end. Children are built first and passed in, so every
 * length is known when the parent is written.
 */
#include "sim/version_resource.h"

#include <array>
#include <cstdint>
#include <sstream>
#include <vector>

namespace quenmar::sim {

namespace {

enum : std::uint16_t { binaryValue = 0, textValue = 1 };

// The value is written little-endian, low byte first, so 0x1234 gives the bytes 34 12.
void put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xffff));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

void align4(std::string& out) {
    while (out.size() % 4 != 0)
        out += '\0';
}

// The keys and values here are ASCII, so UTF-16 is each byte widened.
std::string utf16(const std::string& text) {
    std::string out;
    for (const char c : text)
        put16(out, static_cast<unsigned char>(c));
    put16(out, 0);
    return out;
}

// One node: length, value length, type, key, value, children, each on a 4-byte boundary.
std::string node(const std::string& key, std::uint16_t type, const std::string& value, std::uint16_t valueLength,
                 const std::vector<std::string>& children) {
    std::string out;
    put16(out, 0);  // total length, filled in below
    put16(out, valueLength);
    put16(out, type);
    out += utf16(key);
    align4(out);
    out += value;
    for (const std::string& child : children) {
        align4(out);
        out += child;
    }
    // The length counts the node's bytes up to the end of its last child, without padding after
    // it. The parent pads before appending the next child.
    const auto length = static_cast<std::uint16_t>(out.size());
    out[0] = static_cast<char>(length & 0xff);
    out[1] = static_cast<char>(length >> 8);
    return out;
}

std::string text(const std::string& key, const std::string& value) {
    const std::string wide = utf16(value);
    // For text the value length counts UTF-16 characters including the terminating zero, not
    // bytes, so "8.0" gives 4.
    return node(key, textValue, wide, static_cast<std::uint16_t>(wide.size() / 2), {});
}

// "8.04.12" -> {8, 4, 12, 0}; parts that are not numbers count as 0.
std::array<std::uint16_t, 4> versionNumbers(const std::string& version) {
    std::array<std::uint16_t, 4> numbers{};
    std::istringstream parts(version);
    std::string part;
    // At most four parts are read. Extra parts are dropped and missing ones stay 0, so "1.2" gives
    // {1, 2, 0, 0}.
    for (std::size_t i = 0; i < numbers.size() && std::getline(parts, part, '.'); ++i) {
        try {
            // stoul reads leading digits, so "12a" gives 12. An empty part, as in "1..2", throws
            // and counts as 0.
            numbers[i] = static_cast<std::uint16_t>(std::stoul(part));
        } catch (const std::exception&) {
            numbers[i] = 0;
        }
    }
    return numbers;
}

}  // namespace

std::string VersionResource::bytes() const {
    const auto numbers = versionNumbers(productVersion);
    // Each 32-bit half packs two parts, the first in the high word: "8.04.12" gives high
    // 0x00080004 and low 0x000C0000.
    const std::uint32_t high = (std::uint32_t{numbers[0]} << 16) | numbers[1];
    const std::uint32_t low = (std::uint32_t{numbers[2]} << 16) | numbers[3];
    std::string fixed;
    put32(fixed, 0xFEEF04BD);  // signature
    put32(fixed, 0x00010000);  // structure version
    put32(fixed, high);        // file version
    put32(fixed, low);
    put32(fixed, high);  // product version
    put32(fixed, low);
    put32(fixed, 0x3F);     // flags mask
    put32(fixed, 0);        // flags
    put32(fixed, 0x40004);  // Windows NT, 32-bit
    put32(fixed, 1);        // an application
    put32(fixed, 0);        // subtype
    put32(fixed, 0);        // date
    put32(fixed, 0);

    const std::string table = node("040904B0", textValue, "", 0,
                                   {
                                       text("CompanyName", companyName),
                                       text("FileDescription", productName),
                                       text("FileVersion", productVersion),
                                       text("InternalName", internalName),
                                       text("OriginalFilename", internalName + ".exe"),
                                       text("ProductName", productName),
                                       text("ProductVersion", productVersion),
                                   });
    const std::string strings = node("StringFileInfo", textValue, "", 0, {table});
    std::string translation;
    put16(translation, 0x0409);  // US English
    put16(translation, 0x04B0);  // Unicode
    const std::string variables =
        node("VarFileInfo", textValue, "", 0, {node("Translation", binaryValue, translation, 4, {})});
    // The root's value is the fixed block. Because that value is binary, its value length is
    // counted in bytes, and the string and variable tables follow it as children.
    return node("VS_VERSION_INFO", binaryValue, fixed, static_cast<std::uint16_t>(fixed.size()), {strings, variables});
}

}  // namespace quenmar::sim
