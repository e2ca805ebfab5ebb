#include "utils/hashids.h"

#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "toolkit/error.h"

using quenmar::Hashids;

namespace {

// Made by an independent implementation of the scheme; see make_hashids_vectors.py.
nlohmann::json vectors() {
    QFile file(QStringLiteral(QUENMAR_SOURCE_DIR "/tests/app/utils/data/hashids_vectors.json"));
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::json::array();
    return nlohmann::json::parse(file.readAll().toStdString());
}

// The numbers, or none when one of them needs more than 64 bits.
std::vector<std::uint64_t> fitting(const nlohmann::json& numbers) {
    std::vector<std::uint64_t> result;
    for (const auto& number : numbers) {
        const std::string text = number.get<std::string>();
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
        const QString hash = QString::fromStdString(c["hash"].get<std::string>());
        SCOPED_TRACE(c.dump());
        const Hashids hashids(QString::fromStdString(c["salt"].get<std::string>()), c["minLength"].get<int>(),
                              QString::fromStdString(c["alphabet"].get<std::string>()));
        const std::vector<std::uint64_t> expected = fitting(c["numbers"]);
        EXPECT_EQ(hashids.decode(hash), expected);
        if (!expected.empty()) {
            EXPECT_EQ(hashids.encode(expected), hash);
        }
    }
}

TEST(Hashids, RefusesAShortAlphabetOrOneWithABlank) {
    EXPECT_THROW(Hashids("salt", 0, "abcdefghijklmnoabc"), toolkit::Error);  // 15 distinct
    EXPECT_THROW(Hashids("salt", 0, "abcdefghijklmnop qrstuvwxyz"), toolkit::Error);
    EXPECT_NO_THROW(Hashids("salt", 0, "abcdefghijklmnop"));
}
