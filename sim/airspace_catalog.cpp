/*
 * Makes airspace list texts, one name per CRLF line, and each listed file's contents.
 */
#include "sim/airspace_catalog.h"

#include "sim/deterministic_bytes.h"

namespace quenmar::sim {

std::string AirspaceCatalog::list(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += name + "\r\n";
    return text;
}

std::string AirspaceCatalog::file(const std::string& name) {
    const std::uint32_t seed = DeterministicBytes::seedOf(name);
    // The contents are a fixed header, the name and a NUL, then seeded bytes. Their count, 1500 +
    // seed % 2500, lies between 1500 and 3999.
    std::string bytes = "CUB\x1a" + name + std::string(1, '\0');
    bytes += DeterministicBytes::make(seed, 1500 + seed % 2500);
    return bytes;
}

}  // namespace quenmar::sim
