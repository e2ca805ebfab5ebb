#include <gtest/gtest.h>

#include <stdexcept>

#include "sim/hashids.h"

using quenmar::sim::Hashids;

namespace {

constexpr const char* standardAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";

}  // namespace

TEST(Hashids, EncodesThePublishedVectors) {
    struct Case {
        const char* salt;
        std::size_t minLength;
        const char* alphabet;
        std::vector<std::uint64_t> numbers;
        const char* hash;
    };
    const Case cases[] = {
        {"this is my salt", 0, standardAlphabet, {12345}, "NkK9"},
        {"this is my salt", 0, standardAlphabet, {683, 94108, 123, 5}, "aBMswoO2UB3Sj"},
        {"this is my salt", 0, standardAlphabet, {1, 2, 3}, "laHquq"},
        {"this is my salt", 8, standardAlphabet, {1}, "gB0NV05e"},
        {"this is my salt", 0, "0123456789abcdef", {1234567}, "b332db5"},
        {"", 0, standardAlphabet, {1, 2, 3}, "o2fXhV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hash);
        EXPECT_EQ(Hashids(c.salt, c.minLength, c.alphabet).encode(c.numbers), c.hash);
    }
}

TEST(Hashids, PadsToTheMinimumLengthAndRefusesAShortAlphabet) {
    for (std::size_t length : {1u, 3u, 10u, 25u}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(Hashids("salt", length, standardAlphabet).encode({7}).size(), std::max<std::size_t>(length, 2));
    }
    EXPECT_THROW(Hashids("salt", 0, "abcdefghijklmno"), std::invalid_argument);
    EXPECT_THROW(Hashids("salt", 0, "abcdefghijklmnop qrstuvwxyz"), std::invalid_argument);
}
