/*
 * Encodes lists of unsigned 64-bit numbers as short strings and back, with the alphabet shuffled
 * under a salt. The constructor splits the given alphabet into three disjoint sets: separators
 * between numbers, guards for padding, and the digits proper, each permuted by shuffled. encode
 * picks a lottery character from the numbers, shuffles the digits again for every number and pads
 * with guards and alphabet halves up to the minimum length; decode undoes these steps and takes a
 * hash only if encoding its numbers gives it back.
 */
#include "utils/hashids.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace quenmar {

namespace {

constexpr std::size_t kMinAlphabetLength = 16;
constexpr double kSeparatorRatio = 3.5;
constexpr std::size_t kGuardRatio = 12;
const std::u32string kSeparators = U"cfhistuCFHISTU";

std::size_t ceilDivide(std::size_t a, double b) { return static_cast<std::size_t>(std::ceil(double(a) / b)); }

bool contains(const std::u32string& text, char32_t c) { return text.find(c) != std::u32string::npos; }

// The salt-driven permutation every step of the scheme uses.
std::u32string shuffled(std::u32string alphabet, const std::u32string& salt) {
    if (salt.empty() || alphabet.size() < 2)
        return alphabet;
    std::size_t v = 0;
    std::uint64_t p = 0;
    // Walks from the last position down, swapping each with an index drawn from a salt character,
    // its position and a running sum; the same salt always gives the same permutation.
    for (std::size_t i = alphabet.size() - 1; i > 0; --i, ++v) {
        v %= salt.size();
        const std::uint64_t code = salt[v];
        p += code;
        const std::size_t j = static_cast<std::size_t>((code + v + p) % i);
        std::swap(alphabet[i], alphabet[j]);
    }
    return alphabet;
}

std::u32string hashOf(std::uint64_t number, const std::u32string& alphabet) {
    std::u32string hash;
    do {
        // Base conversion with the alphabet as digits, most significant first; zero still yields
        // one character, alphabet[0].
        hash.insert(hash.begin(), alphabet[number % alphabet.size()]);
        number /= alphabet.size();
    } while (number != 0);
    return hash;
}

// Null when a character is not in the alphabet or the number needs more than 64 bits.
std::optional<std::uint64_t> numberOf(const std::u32string& hash, const std::u32string& alphabet) {
    std::uint64_t number = 0;
    for (char32_t c : hash) {
        const std::size_t digit = alphabet.find(c);
        if (digit == std::u32string::npos)
            return std::nullopt;
        // A hash whose number would pass 64 bits fails here rather than wrapping to a wrong
        // number.
        if (__builtin_mul_overflow(number, std::uint64_t(alphabet.size()), &number) ||
            __builtin_add_overflow(number, std::uint64_t(digit), &number))
            return std::nullopt;
    }
    return number;
}

std::vector<std::u32string> split(const std::u32string& text, const std::u32string& separators) {
    // Starts with one empty part, so a text without separators gives one part and neighbouring
    // separators give empty parts.
    std::vector<std::u32string> parts(1);
    for (char32_t c : text) {
        if (contains(separators, c))
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

// The alphabet of one number: shuffled by the lottery character, the salt and
// the alphabet of the number before.
std::u32string nextAlphabet(const std::u32string& alphabet, char32_t lottery, const std::u32string& salt) {
    // The seed is cut to the alphabet's length: the lottery, then the salt, then as much of the
    // alphabet as fits.
    const std::u32string seed = (lottery + salt + alphabet).substr(0, alphabet.size());
    return shuffled(alphabet, seed);
}

}  // namespace

Hashids::Hashids(std::u32string salt, std::size_t minLength, const std::u32string& alphabet)
    : salt_(std::move(salt)), minLength_(minLength) {
    for (char32_t c : alphabet) {
        // Duplicates are dropped, keeping the first occurrence of each character.
        if (!contains(alphabet_, c))
            alphabet_.push_back(c);
    }
    if (alphabet_.size() < kMinAlphabetLength)
        throw std::invalid_argument("A Hashids alphabet needs at least " + std::to_string(kMinAlphabetLength) +
                                    " distinct characters");
    if (contains(alphabet_, U' '))
        throw std::invalid_argument("A Hashids alphabet cannot hold a blank");

    // Separators are the standard ones the alphabet has; they leave the alphabet.
    for (char32_t c : kSeparators) {
        if (contains(alphabet_, c))
            separators_.push_back(c);
    }
    std::erase_if(alphabet_, [this](char32_t c) { return contains(separators_, c); });
    separators_ = shuffled(separators_, salt_);

    // Keeps at most 3.5 digits per separator: 44 digits and 4 separators want ceil(44/3.5) = 13
    // separators, so 9 digits move over; with too many separators the list is cut to the wanted
    // count.
    if (separators_.empty() || double(alphabet_.size()) / double(separators_.size()) > kSeparatorRatio) {
        const std::size_t wanted = std::max<std::size_t>(ceilDivide(alphabet_.size(), kSeparatorRatio), 2);
        if (wanted > separators_.size()) {
            const std::size_t missing = wanted - separators_.size();
            separators_ += alphabet_.substr(0, missing);
            alphabet_.erase(0, missing);
        } else {
            separators_.resize(wanted);
        }
    }
    alphabet_ = shuffled(alphabet_, salt_);

    // One guard per twelve digits, rounded up: 33 digits give 3 guards.
    const std::size_t guards = ceilDivide(alphabet_.size(), double(kGuardRatio));
    if (alphabet_.size() < 3) {
        guards_ = separators_.substr(0, guards);
        separators_.erase(0, guards);
    } else {
        guards_ = alphabet_.substr(0, guards);
        alphabet_.erase(0, guards);
    }
}

std::u32string Hashids::encode(const std::vector<std::uint64_t>& numbers) const {
    if (numbers.empty())
        return {};
    std::uint64_t valuesHash = 0;
    // valuesHash depends on every number and its position; it picks the lottery character, which
    // leads the hash so that decode can rebuild the same alphabets.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        valuesHash += numbers[i] % (i + 100);

    std::u32string alphabet = alphabet_;
    const char32_t lottery = alphabet[valuesHash % alphabet.size()];
    std::u32string hash(1, lottery);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        alphabet = nextAlphabet(alphabet, lottery, salt_);
        const std::u32string part = hashOf(numbers[i], alphabet);
        hash += part;
        if (i + 1 < numbers.size())
            hash.push_back(separators_[(numbers[i] % (std::uint64_t(part[0]) + i)) % separators_.size()]);
    }

    // Padding: a guard in front, one behind, then alphabet halves around the hash.
    if (hash.size() < minLength_) {
        // After this insert, hash[2] is the first character of the first number's part, which
        // exists because every part has at least one character.
        hash.insert(hash.begin(), guards_[(valuesHash + hash[0]) % guards_.size()]);
        if (hash.size() < minLength_)
            hash.push_back(guards_[(valuesHash + hash[2]) % guards_.size()]);
    }
    const std::size_t half = alphabet.size() / 2;
    // Each round shuffles the alphabet with itself as salt, wraps its halves around the hash and
    // keeps the middle: a 10-character hash with minimum 20 and a 30-character alphabet grows to
    // 40 characters, cut to the 20 from index 10.
    while (hash.size() < minLength_) {
        alphabet = shuffled(alphabet, alphabet);
        hash = alphabet.substr(half) + hash + alphabet.substr(0, half);
        if (hash.size() > minLength_)
            hash = hash.substr((hash.size() - minLength_) / 2, minLength_);
    }
    return hash;
}

std::vector<std::uint64_t> Hashids::decode(const std::u32string& hash) const {
    const std::vector<std::u32string> guarded = split(hash, guards_);
    // With padding, the hash proper lies between the first two guards.
    const std::u32string& core = guarded.size() == 2 || guarded.size() == 3 ? guarded[1] : guarded[0];
    if (core.empty())
        return {};

    const char32_t lottery = core[0];
    std::u32string alphabet = alphabet_;
    std::vector<std::uint64_t> numbers;
    // The lottery is stripped and the rest split at separators; each part gets the next alphabet,
    // in the same order as encode.
    for (const std::u32string& part : split(core.substr(1), separators_)) {
        alphabet = nextAlphabet(alphabet, lottery, salt_);
        const std::optional<std::uint64_t> number = numberOf(part, alphabet);
        if (!number)
            return {};
        numbers.push_back(*number);
    }
    // Only the one hash these numbers encode to counts.
    if (encode(numbers) != hash)
        return {};
    return numbers;
}

}  // namespace quenmar
