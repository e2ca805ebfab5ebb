/*
 * Checks the two staged-name builders and parseStagedName, which reverses them. A write name is
 * the target between a leading dot and a hex number ending in "~". A download name puts ".part~"
 * in place of the number. The near misses must parse to nothing, so that a user's own files are
 * never mistaken for staged ones.
 */
#include <gtest/gtest.h>

#include "utils/staged_name.h"

namespace {

using quenmar::parseStagedName;
using quenmar::StagedName;
using Kind = StagedName::Kind;

TEST(StagedName, EachShapeNamesItsTarget) {
    // The number comes out as exactly eight lowercase hex digits, zero-padded: the seven-digit
    // value 0xbadf00d becomes "0badf00d".
    EXPECT_EQ(quenmar::writeStagedName(QStringLiteral("a.cup"), 0xbadf00d), QStringLiteral(".a.cup.0badf00d~"));
    EXPECT_EQ(quenmar::downloadStagedName(QStringLiteral("alps.tdb")), QStringLiteral(".alps.tdb.part~"));

    // A target may itself begin with a dot (".hidden"), but an empty target is rejected for both
    // kinds. The other near misses are a digit count other than eight, uppercase, a non-hex digit,
    // a missing dot or tilde, and an uppercase "PART".
    const struct {
        const char* name;
        std::optional<Kind> kind;
        const char* target;
    } cases[] = {
        {".a.cup.0badf00d~", Kind::write, "a.cup"},
        {"..hidden.ffffffff~", Kind::write, ".hidden"},
        {".alps.tdb.part~", Kind::download, "alps.tdb"},
        {".x.part~", Kind::download, "x"},
        // Near misses, as a user might name a file.
        {".a.cup.0badf00~", std::nullopt, ""},
        {".a.cup.00badf00d~", std::nullopt, ""},
        {".a.cup.0BADF00D~", std::nullopt, ""},
        {".a.cup.0badf00g~", std::nullopt, ""},
        {".a.cup.0badf00d", std::nullopt, ""},
        {"a.cup.0badf00d~", std::nullopt, ""},
        {"..0badf00d~", std::nullopt, ""},
        {".0badf00d~", std::nullopt, ""},
        {"..part~", std::nullopt, ""},
        {".part~", std::nullopt, ""},
        {".alps.tdb.PART~", std::nullopt, ""},
        {".alps.tdb.part", std::nullopt, ""},
        {".notes.txt~", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<StagedName> parsed = parseStagedName(QString::fromLatin1(c.name));
        // ASSERT stops the case on a mismatch, so the dereference of c.kind below runs only when a
        // kind is expected.
        ASSERT_EQ(parsed.has_value(), c.kind.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->kind, *c.kind);
            EXPECT_EQ(parsed->target, QString::fromLatin1(c.target));
        }
    }
}

}  // namespace
