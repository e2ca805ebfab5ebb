#include "sim/pe_image.h"

#include <cstdint>

namespace quenmar::sim {

namespace {

constexpr std::uint32_t fileAlignment = 0x200;
constexpr std::uint32_t sectionAlignment = 0x1000;
constexpr std::uint32_t peOffset = 0x80;
constexpr std::uint32_t codeRva = 0x1000;
constexpr std::uint32_t resourceRva = 0x2000;
constexpr std::uint32_t codeOffset = 0x200;
constexpr std::uint32_t resourceOffset = 0x400;
constexpr std::uint16_t versionType = 16;
constexpr std::uint16_t usEnglish = 0x0409;

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

std::uint32_t alignUp(std::uint32_t value, std::uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

void padTo(std::string& out, std::size_t size) { out.resize(size, '\0'); }

void directory(std::string& out, std::uint32_t id, std::uint32_t target) {
    put32(out, 0);  // characteristics
    put32(out, 0);  // time stamp
    put32(out, 0);  // version
    put16(out, 0);  // named entries
    put16(out, 1);  // ID entries
    put32(out, id);
    put32(out, target);
}

// Type 16 -> name 1 -> US English -> the data entry, then the version block.
std::string resourceSection(const std::string& versionResource) {
    constexpr std::uint32_t subdirectory = 0x80000000;
    constexpr std::uint32_t dataEntry = 72;
    constexpr std::uint32_t data = 88;
    std::string out;
    directory(out, versionType, subdirectory | 24);
    directory(out, 1, subdirectory | 48);
    directory(out, usEnglish, dataEntry);
    put32(out, resourceRva + data);
    put32(out, static_cast<std::uint32_t>(versionResource.size()));
    put32(out, 0);  // code page
    put32(out, 0);
    out += versionResource;
    return out;
}

void section(std::string& out, const char (&name)[8], std::uint32_t virtualSize, std::uint32_t rva,
             std::uint32_t rawSize, std::uint32_t rawOffset, std::uint32_t characteristics) {
    out.append(name, 8);
    put32(out, virtualSize);
    put32(out, rva);
    put32(out, rawSize);
    put32(out, rawOffset);
    put32(out, 0);  // relocations
    put32(out, 0);  // line numbers
    put16(out, 0);
    put16(out, 0);
    put32(out, characteristics);
}

}  // namespace

std::string PeImage::executable(const std::string& versionResource) {
    const std::string code = "\x31\xC0\xC3";  // xor eax, eax; ret
    const std::string resources = resourceSection(versionResource);
    const auto resourceSize = static_cast<std::uint32_t>(resources.size());
    const std::uint32_t resourceRaw = alignUp(resourceSize, fileAlignment);
    const std::uint32_t imageSize = resourceRva + alignUp(resourceSize, sectionAlignment);

    std::string out;
    // DOS header and the stub that prints the usual refusal under DOS.
    put16(out, 0x5A4D);
    put16(out, 0x90);
    put16(out, 3);
    put16(out, 0);
    put16(out, 4);
    put16(out, 0);
    put16(out, 0xFFFF);
    put16(out, 0);
    put16(out, 0xB8);
    padTo(out, 0x18);
    put16(out, 0x40);
    padTo(out, 0x3C);
    put32(out, peOffset);
    out += std::string("\x0E\x1F\xBA\x0E\x00\xB4\x09\xCD\x21\xB8\x01\x4C\xCD\x21", 14);
    out += "This program cannot be run in DOS mode.\r\r\n$";
    padTo(out, peOffset);

    // PE signature and file header.
    out += std::string("PE\0\0", 4);
    put16(out, 0x014C);      // Intel 386
    put16(out, 2);           // sections
    put32(out, 0x60B5E000);  // time stamp
    put32(out, 0);
    put32(out, 0);
    put16(out, 224);     // optional header size
    put16(out, 0x0102);  // executable, 32-bit

    // Optional header (PE32).
    put16(out, 0x010B);
    out += '\x0E';
    out += '\0';
    put32(out, fileAlignment);  // size of code
    put32(out, resourceRaw);    // initialised data
    put32(out, 0);
    put32(out, codeRva);  // entry point
    put32(out, codeRva);  // base of code
    put32(out, resourceRva);
    put32(out, 0x00400000);  // image base
    put32(out, sectionAlignment);
    put32(out, fileAlignment);
    put16(out, 6);  // operating system 6.0
    put16(out, 0);
    put16(out, 0);  // image version
    put16(out, 0);
    put16(out, 6);  // subsystem 6.0
    put16(out, 0);
    put32(out, 0);
    put32(out, imageSize);
    put32(out, codeOffset);  // size of headers
    put32(out, 0);           // checksum
    put16(out, 2);           // Windows GUI
    put16(out, 0x8100);      // NX compatible, terminal server aware
    put32(out, 0x100000);    // stack reserve
    put32(out, 0x1000);
    put32(out, 0x100000);  // heap reserve
    put32(out, 0x1000);
    put32(out, 0);
    put32(out, 16);  // data directories
    for (int index = 0; index < 16; ++index) {
        const bool resourceDirectory = index == 2;
        put32(out, resourceDirectory ? resourceRva : 0);
        put32(out, resourceDirectory ? resourceSize : 0);
    }

    section(out, ".text\0\0", static_cast<std::uint32_t>(code.size()), codeRva, fileAlignment, codeOffset,
            0x60000020);  // code, execute, read
    section(out, ".rsrc\0\0", resourceSize, resourceRva, resourceRaw, resourceOffset,
            0x40000040);  // initialised data, read
    padTo(out, codeOffset);
    out += code;
    padTo(out, resourceOffset);
    out += resources;
    padTo(out, resourceOffset + resourceRaw);
    return out;
}

}  // namespace quenmar::sim
