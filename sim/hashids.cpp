/*
 * Implements the encoding side of the Hashids scheme. The constructor splits the deduplicated
 * alphabet into three disjoint sets: separators, guards and the remaining alphabet, each step
 * keyed by the salt. encode writes each number in a freshly reshuffled alphabet, joins the parts
 * with separators, and pads up to the minimum length with guards and then alphabet halves. Every
 * step is deterministic, so the same salt, alphabet and minimum length always give the same text.
 */
#include "sim/hashids.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

namespace quenmar::sim {

namespace {

constexpr std::string_view defaultSeparators = "cfhistuCFHISTU";
// Targets about 3.5 alphabet characters per separator and one guard per 12 alphabet characters,
// rounded up.
constexpr double separatorRatio = 3.5;
constexpr std::size_t guardRatio = 12;

std::size_t ceilDiv(std::size_t a, std::size_t b) {
    return (a + b - 1) / b;
}

// The scheme's salted, repeatable permutation.
std::string shuffle(std::string text, const std::string& salt) {
    if (salt.empty())
        return text;
    std::size_t sum = 0;
    // Walks from the last position down to 1, swapping each with a position picked from the salt
    // byte, its index and the running byte sum, so the result depends only on text and salt.
    for (std::size_t i = text.size() - 1, v = 0; i > 0; --i, ++v) {
        v %= salt.size();
        const auto code = static_cast<unsigned char>(salt[v]);
        sum += code;
        std::swap(text[(code + v + sum) % i], text[i]);
    }
    return text;
}

std::string inAlphabet(std::uint64_t number, const std::string& alphabet) {
    std::string text;
    do {
        // Writes number in base alphabet.size(), most significant digit first; 0 gives the first
        // character, and 5 in "abcd" gives "bb".
        text.insert(text.begin(), alphabet[number % alphabet.size()]);
        number /= alphabet.size();
    } while (number > 0);
    return text;
}

}  // namespace

Hashids::Hashids(std::string salt, std::size_t minLength, const std::string& alphabet)
    : salt_(std::move(salt)), minLength_(minLength) {
    // Keeps each character's first occurrence only, so duplicates shrink the alphabet before the
    // 16-character check.
    for (const char c : alphabet) {
        if (alphabet_.find(c) == std::string::npos)
            alphabet_ += c;
    }
    if (alphabet_.size() < 16 || alphabet_.find(' ') != std::string::npos)
        throw std::invalid_argument("a Hashids alphabet needs 16 distinct characters and no blank");

    // Separators are the default ones the alphabet holds; they leave the alphabet.
    for (const char c : defaultSeparators) {
        if (const auto at = alphabet_.find(c); at != std::string::npos) {
            separators_ += c;
            alphabet_.erase(at, 1);
        }
    }
    separators_ = shuffle(separators_, salt_);
    // With no separators, or too few, the count becomes ceil(alphabet/3.5): 20 letters without
    // default separators give 6, taken from the alphabet's front.
    if (separators_.empty() ||
        static_cast<double>(alphabet_.size()) / static_cast<double>(separators_.size()) > separatorRatio) {
        std::size_t wanted =
            static_cast<std::size_t>(std::ceil(static_cast<double>(alphabet_.size()) / separatorRatio));
        if (wanted == 1)
            wanted = 2;
        if (wanted > separators_.size()) {
            const std::size_t missing = wanted - separators_.size();
            separators_ += alphabet_.substr(0, missing);
            alphabet_.erase(0, missing);
        } else {
            separators_.resize(wanted);
        }
    }
    alphabet_ = shuffle(alphabet_, salt_);

    // For example, 34 alphabet characters give 3 guards.
    const std::size_t guardCount = ceilDiv(alphabet_.size(), guardRatio);
    if (alphabet_.size() < 3) {
        guards_ = separators_.substr(0, guardCount);
        separators_.erase(0, guardCount);
    } else {
        guards_ = alphabet_.substr(0, guardCount);
        alphabet_.erase(0, guardCount);
    }
}

std::string Hashids::encode(const std::vector<std::uint64_t>& numbers) const {
    if (numbers.empty())
        return {};
    // numbersHash picks the lottery character and later the guards: {5, 250} gives 5 + 250 % 101 =
    // 53.
    std::uint64_t numbersHash = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbersHash += numbers[i] % (i + 100);

    std::string alphabet = alphabet_;
    const char lottery = alphabet[numbersHash % alphabet.size()];
    std::string hash(1, lottery);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The shuffle salt is cut to the alphabet's length, so each part depends on the lottery
        // and on all earlier shuffles.
        const std::string buffer = lottery + salt_ + alphabet;
        alphabet = shuffle(alphabet, buffer.substr(0, alphabet.size()));
        const std::string part = inAlphabet(numbers[i], alphabet);
        hash += part;
        if (i + 1 < numbers.size()) {
            // No separator follows the last part.
            const std::uint64_t mixed = numbers[i] % (static_cast<unsigned char>(part[0]) + i);
            hash += separators_[mixed % separators_.size()];
        }
    }

    if (hash.size() < minLength_) {
        // hash[2] exists after this insert: lottery, at least one digit and this guard.
        hash.insert(hash.begin(), guards_[(numbersHash + static_cast<unsigned char>(hash[0])) % guards_.size()]);
        if (hash.size() < minLength_)
            hash += guards_[(numbersHash + static_cast<unsigned char>(hash[2])) % guards_.size()];
    }
    const std::size_t half = alphabet.size() / 2;
    // Wraps the text in halves of a reshuffled alphabet and keeps the centred minLength
    // characters: 5 characters, an alphabet of 30 and minLength 8 give 35, cut from index 13.
    while (hash.size() < minLength_) {
        alphabet = shuffle(alphabet, alphabet);
        hash = alphabet.substr(half) + hash + alphabet.substr(0, half);
        if (hash.size() > minLength_)
            hash = hash.substr((hash.size() - minLength_) / 2, minLength_);
    }
    return hash;
}

}  // namespace quenmar::sim
