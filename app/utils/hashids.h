#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quenmar {

// The public Hashids scheme: short texts that stand for lists of non-negative
// numbers under a salt, an alphabet and a minimum length. The cloud sends account
// ids this way. Plain C++: the simulator encodes the ids with it.
class Hashids {
public:
    // Throws std::invalid_argument when the alphabet has fewer than 16 distinct
    // characters or a blank.
    Hashids(std::u32string salt, std::size_t minLength, const std::u32string& alphabet);

    std::u32string encode(const std::vector<std::uint64_t>& numbers) const;
    // The numbers hash stands for; none for a text that is not a hash of these
    // parameters (a foreign character, a changed character, the empty text) or
    // that holds a number beyond 64 bits.
    std::vector<std::uint64_t> decode(const std::u32string& hash) const;

private:
    std::u32string salt_;
    std::size_t minLength_;
    std::u32string alphabet_;
    std::u32string separators_;
    std::u32string guards_;
};

}  // namespace quenmar
