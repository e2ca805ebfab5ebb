#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenmar::sim {

// Encoder of the public Hashids scheme: the cloud service hands out account ids as
// such texts, and the app decodes them with the same salt, alphabet and minimum
// length. Salt and alphabet are taken as single-byte (ASCII) characters.
class Hashids {
public:
    // Throws std::invalid_argument for an alphabet of fewer than 16 distinct
    // characters or one holding a blank.
    Hashids(std::string salt, std::size_t minLength, const std::string& alphabet);

    std::string encode(const std::vector<std::uint64_t>& numbers) const;

private:
    std::string salt_;
    std::size_t minLength_;
    std::string alphabet_;
    std::string separators_;
    std::string guards_;
};

}  // namespace quenmar::sim
