/*
 * Checks the Hashids encoder against vectors read from a JSON file. Each vector's hash must decode
 * to its numbers, and those numbers must encode back to the same hash, under that vector's salt,
 * minimum length and alphabet. Texts go from UTF-8 to UTF-32 first. Numbers come as decimal
 * strings, so a vector may hold values that need more than 64 bits.
 */
#include "utils/hashids.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

using quenmar::Hashids;

namespace {

// Made by an independent implementation of the scheme; see make_hashids_vectors.py.
nlohmann::json vectors() {
    QFile file(QStringLiteral(QUENMAR_SOURCE_DIR "/tests/app/utils/data/hashids_vectors.json"));
    // A missing file gives an empty array, which the test's assertion turns into a failure instead
    // of a silent pass.
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::json::array();
    return nlohmann::json::parse(file.readAll().toStdString());
}

// A text of the vectors (UTF-8) as the scheme takes it.
std::u32string wide(const nlohmann::json& text) {
    return QString::fromStdString(text.get<std::string>()).toStdU32String();
}

// The numbers, or none when one of them needs more than 64 bits.
std::vector<std::uint64_t> fitting(const nlohmann::json& numbers) {
    std::vector<std::uint64_t> result;
    for (const auto& number : numbers) {
        const std::string text = number.get<std::string>();
        // strtoull sets errno only on failure, so a leftover ERANGE would otherwise drop a vector
        // that fits.
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
        if (errno == ERANGE)
            return {};
        result.push_back(value);
    }
    return result;
}

}  // namespace

TEST(Hashids, AgreesWithAnIndependentImplementation) {
    const nlohmann::json cases = vectors();
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const std::u32string hash = wide(c["hash"]);
        SCOPED_TRACE(c.dump());
        const Hashids hashids(wide(c["salt"]), c["minLength"].get<std::size_t>(), wide(c["alphabet"]));
        // An empty list stands for a hash that decodes to nothing, whether because a number
        // overflows or because the vector holds none.
        const std::vector<std::uint64_t> expected = fitting(c["numbers"]);
        EXPECT_EQ(hashids.decode(hash), expected);
        if (!expected.empty()) {
            EXPECT_EQ(hashids.encode(expected), hash);
        }
    }
}

TEST(Hashids, RefusesAShortAlphabetOrOneWithABlank) {
    // The repeated "abc" counts once, leaving 15 distinct letters, too few. Sixteen distinct
    // letters are taken.
    EXPECT_THROW(Hashids(U"salt", 0, U"abcdefghijklmnoabc"), std::invalid_argument);  // 15 distinct
    EXPECT_THROW(Hashids(U"salt", 0, U"abcdefghijklmnop qrstuvwxyz"), std::invalid_argument);
    EXPECT_NO_THROW(Hashids(U"salt", 0, U"abcdefghijklmnop"));
}
