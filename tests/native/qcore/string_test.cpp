/*
 * Tests String, which holds its text as UTF-8 bytes. Narrow input is repaired when the String is
 * built: invalid bytes are read as Windows-1250 and re-encoded. Further tests cover conversions,
 * character-indexed substrings and search, case handling, editing, quoting, split and join,
 * bounded copies and StringIterator stepping. A fuzz test ties MakeValidUTF8, String construction
 * and iterator bounds together on random bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qcore/path_text.h"
#include "qcore/string.h"
#include "qcore/string_parser.h"
#include "qcore/utf8.h"

using namespace qcore;

namespace {

// Three two-byte characters in six bytes, so character counts and byte counts differ in every test
// that uses it.
const char* const kSCZ = "\xC5\xA1\xC4\x8D\xC5\xBE";  // š č ž
const char* const kEuro = "\xE2\x82\xAC";

// Turns the pieces into byte strings so vector comparisons print readably on failure.
std::vector<std::string> bytesOf(const std::vector<String>& pieces) {
    std::vector<std::string> out;
    for (const String& piece : pieces)
        out.push_back(piece.Str());
    return out;
}

}  // namespace

// A count of 3 cuts the text before the invalid byte, so nothing is repaired. A null pointer gives
// an empty String. A lone low surrogate becomes '?'. The operator+ overloads mix narrow, char and
// char16_t operands, each appended as UTF-8.
TEST(String, ConstructionRepairsRawBytes) {
    struct Case {
        String actual;
        std::string expected;
    };
    const Case cases[] = {
        {String("Caf\xE9"), "Caf\xC3\xA9"},
        {String("Caf\xE9", 3), "Caf"},
        {String('\xE8'), "\xC4\x8D"},
        {String('x'), "x"},
        {String(static_cast<const char*>(nullptr)), ""},
        {String(std::string("\xE9"), true), "\xC3\xA9"},
        {String(u"a\u010D"), "a\xC4\x8D"},
        {String(std::u16string{0xDC00}), "?"},
        {String("x") + "\xE9" + '\xE9' + u'\u20AC' + String("!"), "x\xC3\xA9\xC3\xA9\xE2\x82\xAC!"},
        {"<" + String(kEuro) + '>', "<\xE2\x82\xAC>"},
        {u'\u010D' + String("a"),
         "\xC4\x8D"
         "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual.Str(), c.expected);
        // Whatever the input, the result must be valid UTF-8.
        EXPECT_TRUE(c.actual.IsValidUTF8());
    }
    // Length counts characters: 4 here, although the repaired text is 5 bytes.
    EXPECT_EQ(String("Caf\xE9").Length(), 4);

    // Taken over unchecked when asked to.
    EXPECT_FALSE(String(std::string("\xE9"), false).IsValidUTF8());

    // Assignment repairs a char or std::string the same way construction does.
    String s;
    s = '\x9A';
    EXPECT_EQ(s.Str(), "\xC5\xA1");
    s = std::string("\xE9");
    EXPECT_EQ(s.Str(), "\xC3\xA9");
    std::string raw = "\xE8";
    // swap hands back the old content unchanged but repairs the incoming raw string.
    s.swap(raw);
    EXPECT_EQ(raw, "\xC3\xA9");
    EXPECT_EQ(s.Str(), "\xC4\x8D");
}

// ToA uses the single-byte mapping the Windows-1250 tests check: € becomes 0x80 and ã, which that
// mapping lacks, becomes '?'. FromA and FromW replace the content and return the String, so calls
// chain. A count of 2 takes both surrogate units of one character.
TEST(String, ConversionsToOtherForms) {
    const String text = String("a") + kEuro + "\xC3\xA3";  // a € ã
    EXPECT_EQ(text.ToW(), u"a\u20AC\u00E3");
    EXPECT_EQ(text.ToA(), "a\x80?");
    String s;
    EXPECT_EQ(s.FromA("\x8A\xE8", 2).Str(), "\xC5\xA0\xC4\x8D");
    EXPECT_EQ(s.Str(), "\xC5\xA0\xC4\x8D");
    EXPECT_EQ(s.FromW(u"\U0001F600", 2).Str(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(s.FromW(std::u16string(u"ok")).Str(), "ok");
    EXPECT_EQ(s.FromConsole("c").ToConsole().Str(), "c");
}

// Counts and positions are in characters. A negative count runs to the end. A range reaching
// before the start is clipped: Mid(-1, 2) spans characters -1 and 0 and keeps only "a", while
// Mid(-5, 2) lies wholly outside and is empty. A reversed iterator range, or iterators from two
// different Strings, also gives an empty result.
TEST(String, Substrings) {
    const String scz(kSCZ);
    const String abc("abc");
    struct Case {
        String actual;
        std::string expected;
    };
    const Case cases[] = {
        {scz.Left(2), "\xC5\xA1\xC4\x8D"},
        {scz.Left(-1), ""},
        {scz.Left(10), kSCZ},
        {scz.Mid(1, -1), "\xC4\x8D\xC5\xBE"},
        {abc.Mid(-1, 2), "a"},
        {abc.Mid(3, 1), ""},
        {abc.Mid(-5, 2), ""},
        {abc.Mid(1, 1), "b"},
        {scz.Mid(scz.Begin() + 1, 1), "\xC4\x8D"},
        {scz.Mid(scz.Begin() + 1, -1), "\xC4\x8D\xC5\xBE"},
        {scz.Mid(scz.Begin() + 1, 0), ""},
        {scz.Mid(scz.Begin() + 1, scz.End()), "\xC4\x8D\xC5\xBE"},
        {scz.Mid(scz.End(), scz.Begin()), ""},
        {scz.Left(scz.Begin() + 2), "\xC5\xA1\xC4\x8D"},
        {String(scz.Begin(), scz.Begin() + 1), "\xC5\xA1"},
        {String(scz.Begin(), abc.End()), ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].actual.Str(), cases[i].expected) << i;
}

// Find returns an iterator whose ByteIdx is a byte offset: € follows the four bytes of "xabc", so
// it sits at 4. An empty needle counts as not found, and FindCI folds non-ASCII letters too. ČŽ
// starts at byte 2 because š takes two bytes.
TEST(String, Search) {
    const String text = String("xabc") + kEuro + "abc";
    EXPECT_EQ(text.Find(u'\u20AC').ByteIdx(), 4);
    EXPECT_TRUE(text.Find(u'z').IsEnd());
    EXPECT_EQ(text.Find(String("bc")).ByteIdx(), 2);
    EXPECT_EQ(text.Find(String(kEuro) + "a").ByteIdx(), 4);
    EXPECT_FALSE(Found(text.Find(String())));
    EXPECT_FALSE(Found(text.Find(String("abcd"))));
    EXPECT_EQ(text.FindCI(String("ABC")).ByteIdx(), 1);
    EXPECT_EQ(text.FindCI(String("C") + kEuro + "A").ByteIdx(), 3);
    EXPECT_TRUE(FoundAtStart(text.FindCI(String("X"))));
    EXPECT_FALSE(FoundAtStart(text.Find(String("a"))));
    EXPECT_EQ(String(kSCZ).FindCI(String("\xC4\x8C\xC5\xBD")).ByteIdx(), 2);  // ČŽ

    struct Affix {
        const char* text;
        const char* affix;
        bool ignoreCase;
        bool starts;
        bool ends;
    };
    // An empty affix matches neither end, and an affix longer than the text never matches.
    // Ignoring case also folds Š against š.
    const Affix affixes[] = {
        {"xabc", "ABC", true, false, true},
        {"xabc", "ABC", false, false, false},
        {"xabc", "xa", false, true, false},
        {"xabc", "", false, false, false},
        {"", "a", true, false, false},
        {"ab", "abc", true, false, false},
        {"\xC5\xA0koda", "\xC5\xA1K", true, true, false},
        {"\xC5\xA0koda", "DA", true, false, true},
    };
    for (const Affix& a : affixes) {
        SCOPED_TRACE(std::string(a.text) + " / " + a.affix);
        EXPECT_EQ(String(a.text).StartsWith(a.affix, a.ignoreCase), a.starts);
        EXPECT_EQ(String(a.text).EndsWith(a.affix, a.ignoreCase), a.ends);
    }
}

// Compare gives -1 for a proper prefix, and CompareNoCase folds the two-byte Š. MakeUpper and
// MakeLower convert that letter both ways.
TEST(String, CompareAndCase) {
    EXPECT_EQ(String("a").Compare("ab"), -1);
    EXPECT_EQ(String("\xC5\xA0KODA").CompareNoCase("\xC5\xA1koda"), 0);
    EXPECT_EQ(String("b").CompareNoCase("A"), 1);
    EXPECT_TRUE(String("a") < String("ab"));
    EXPECT_FALSE(String("b") < String("ab"));
    String s("\xC5\xA1koda");
    s.MakeUpper();
    EXPECT_EQ(s.Str(), "\xC5\xA0KODA");
    s.MakeLower();
    EXPECT_EQ(s.Str(), "\xC5\xA1koda");
}

// Replace changes every match, and an empty replacement deletes the matches. The char16_t form
// replaces and Remove removes whole characters. A lone surrogate as search character matches
// nothing, not even the '?' such a surrogate would turn into.
TEST(String, Editing) {
    String s("a-b-c");
    s.Replace(String("-"), String("--"));
    EXPECT_EQ(s.Str(), "a--b--c");
    s.Replace(String("--"), String());
    EXPECT_EQ(s.Str(), "abc");
    s = String("x") + kEuro + "y" + kEuro;
    s.Replace(u'\u20AC', u'\u010D');
    EXPECT_EQ(s.Str(), "x\xC4\x8Dy\xC4\x8D");
    s.Remove(u'\u010D');
    EXPECT_EQ(s.Str(), "xy");
    s = "a?b";
    s.Replace(static_cast<char16_t>(0xD800), u'x');
    EXPECT_EQ(s.Str(), "a?b");

    struct TrimCase {
        const char* text;
        const char* left;
        const char* right;
        const char* both;
    };
    // Tab, CR, LF, VT and FF are trimmed, but the two-byte non-breaking space is not. That is why
    // TrimRight leaves the first case whole, since its last character is that space.
    const TrimCase trims[] = {
        {"\tx \xC2\xA0", "x \xC2\xA0", "\tx \xC2\xA0", "x \xC2\xA0"},
        {" \r\n x y \v\f", "x y \v\f", " \r\n x y", "x y"},
        {"   ", "", "", ""},
        {"", "", "", ""},
    };
    for (const TrimCase& t : trims) {
        String left(t.text), right(t.text), both(t.text);
        left.TrimLeft();
        right.TrimRight();
        both.Trim();
        EXPECT_EQ(left.Str(), t.left);
        EXPECT_EQ(right.Str(), t.right);
        EXPECT_EQ(both.Str(), t.both);
    }
}

// AddQuotes wraps the text and replaces each inner quote with the given escape. RemoveQuotes moves
// the cursor past the bytes it used: 6 for the quoted a, doubled quote, b; 0 when there is no
// opening quote; and the whole rest when the closing quote is missing. It repairs invalid bytes
// inside, and returns empty for a null cursor.
TEST(String, Quotes) {
    EXPECT_EQ(String::AddQuotes("a\"b", "\"", "\"\"").Str(), "\"a\"\"b\"");
    struct Case {
        const char* input;
        const char* result;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"\"a\"\"b\" rest", "a\"b", 6}, {"\"\"x", "", 2}, {"no quote", "", 0}, {"\"open", "open", 5},
        {"\"\xE9\"", "\xC3\xA9", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const char* cursor = c.input;
        EXPECT_EQ(String::RemoveQuotes(cursor, '"').Str(), c.result);
        EXPECT_EQ(static_cast<std::size_t>(cursor - c.input), c.consumed);
    }
    const char* null = nullptr;
    EXPECT_TRUE(String::RemoveQuotes(null, '"').IsEmpty());
    EXPECT_EQ(qfilesys::__add_quotes("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(qfilesys::__remove_quotes("\"a\"\"b\""), "a\"b");
}

// Split treats its argument as a set of separator bytes, and true drops empty pieces. Splitting an
// empty string gives one empty piece unless empties are dropped. SplitByString cuts on the whole
// separator from left to right without overlap, so "a---b" gives "a" and "-b".
TEST(String, SplitAndJoin) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(bytesOf(String("a,,b,").Split(",", false)), (Pieces{"a", "", "b", ""}));
    EXPECT_EQ(bytesOf(String("a,,b,").Split(",", true)), (Pieces{"a", "b"}));
    EXPECT_EQ(bytesOf(String("a,b;c").Split(",;", false)), (Pieces{"a", "b", "c"}));
    EXPECT_EQ(bytesOf(String("").Split(",", false)), (Pieces{""}));
    EXPECT_EQ(bytesOf(String("").Split(",", true)), Pieces{});
    EXPECT_EQ(bytesOf(String::SplitStr("x y", " ", false)), (Pieces{"x", "y"}));
    EXPECT_EQ(bytesOf(String("--a--b").SplitByString("--", true)), (Pieces{"a", "b"}));
    EXPECT_EQ(bytesOf(String("--a--b").SplitByString("--", false)), (Pieces{"", "a", "b"}));
    EXPECT_EQ(bytesOf(String::SplitStrByString("a---b", "--", false)), (Pieces{"a", "-b"}));
    // Every byte of the separator set cuts, also each byte of a multi-byte character.
    EXPECT_EQ(bytesOf((String("a") + kEuro + "b").Split(kEuro, false)), (Pieces{"a", "", "", "b"}));

    EXPECT_EQ(String::Join({"a", "b", "c"}, "; ").Str(), "a; b; c");
    EXPECT_EQ(String::Join({"a", "b"}).Str(), "ab");
    EXPECT_EQ(String::Join({}, ",").Str(), "");
}

// The size counts the terminator. A cut never splits a character: six bytes of kSCZ leave room for
// only two characters plus the terminator. The ellipsis form writes "..." in place of the tail, or
// only the terminator when "..." cannot fit. With the terminator optional, an exact fit is written
// without one, but a terminator is still added when there is room.
TEST(String, ToBuffer) {
    struct Case {
        const char* text;
        std::size_t size;
        bool ellipsis;
        bool terminatorOptional;
        std::string expected;  // the bytes written, terminator included
    };
    const Case cases[] = {
        {"abcdefgh", 8, true, false, std::string("abc...\0", 7)},
        {"abcdefgh", 8, false, false, std::string("abcdefg\0", 8)},
        {"abcdefgh", 8, false, true, "abcdefgh"},
        {"abcdefgh", 9, true, false, std::string("abcdefgh\0", 9)},
        {"abc", 3, true, false, std::string("\0", 1)},
        {"\xC5\xA1\xC4\x8D\xC5\xBE", 6, false, false, std::string("\xC5\xA1\xC4\x8D\0", 5)},
        {"\xC5\xA1\xC4\x8D\xC5\xBE", 5, true, true, std::string("...\0", 4)},
        {"ab", 4, false, true, std::string("ab\0", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " into " << c.size);
        // Guard bytes after the buffer reveal any write past the given size.
        std::vector<char> buffer(c.size + 4, '#');
        const std::size_t written = String(c.text).ToBuffer(buffer.data(), c.size, c.ellipsis, c.terminatorOptional);
        EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected);
        EXPECT_EQ(buffer[c.size], '#');
        EXPECT_LE(written, c.expected.size());
    }
    char untouched = '#';
    // A size of 0 writes nothing and returns 0.
    EXPECT_EQ(String("abc").ToBuffer(&untouched, 0, true, false), 0u);
    EXPECT_EQ(untouched, '#');
}

// Dereferencing yields a char16_t unit, and ByteIdx and Idx give byte and character positions. At
// the end, dereferencing gives 0 and incrementing stays at byte 5. Move clamps at the start.
TEST(StringIterator, StepsOverCharacters) {
    const String text = String("a") + kEuro + "b";
    StringIterator it = text.Begin();
    EXPECT_EQ(it.Length(), 3);
    EXPECT_EQ(*it, u'a');
    ++it;
    EXPECT_EQ(it.ByteIdx(), 1);
    EXPECT_EQ(*it, u'\u20AC');
    ++it;
    EXPECT_EQ(it.ByteIdx(), 4);
    EXPECT_EQ(it.Idx(), 2);
    ++it;
    EXPECT_TRUE(it.IsEnd());
    EXPECT_EQ(*it, 0);
    ++it;
    EXPECT_EQ(it.ByteIdx(), 5);
    it -= 2;
    EXPECT_EQ(*it, u'\u20AC');
    EXPECT_EQ(it - text.Begin(), 1);
    it.Move(-10);
    EXPECT_EQ(it.IdxRequired(), 0);

    // End sits at character 3; one step back lands on 'b', the last character.
    StringIterator end = text.End();
    EXPECT_EQ(end.Idx(), 3);
    --end;
    EXPECT_EQ(*end, u'b');
    EXPECT_EQ(end.GetRange().Str(), "b");
    end.ToEnd();
    EXPECT_EQ(end.LengthRequired(), 3);
    EXPECT_TRUE(text.Begin() < end && end >= text.Begin() && !(end <= text.Begin()) && end != text.Begin());

    // A byte step that ends inside a character snaps back to its first byte: 0 + 3 falls within €
    // at bytes 1 to 3, giving 1.
    StringIterator bytes = text.Begin();
    bytes.IncByBytes(3);
    EXPECT_EQ(bytes.ByteIdx(), 1);
    bytes.IncByBytes(4);
    EXPECT_EQ(bytes.ByteIdx(), 5);
    bytes.DecByBytes(0);
    EXPECT_EQ(bytes.ByteIdx(), 4);
    bytes.DecByBytes(1);
    EXPECT_EQ(bytes.ByteIdx(), 1);
    bytes.DecByBytes(1);
    EXPECT_EQ(bytes.ByteIdx(), 0);

    // A default iterator is at the end, and swap exchanges positions and text.
    StringIterator a("xyz");
    StringIterator b;
    a.swap(b);
    EXPECT_TRUE(a.IsEnd());
    EXPECT_EQ(*b, u'x');
    b.Init("q", 1, true);
    EXPECT_TRUE(b.IsEnd());
    a.CopyFrom(b);
    EXPECT_EQ(a, b);
    // Dereferencing a four-byte character gives only the low 16 bits of U+1F600, which is 0xF600.
    const StringIterator astral("\xF0\x9F\x98\x80");
    EXPECT_EQ(*astral, static_cast<char16_t>(0xF600));
}

// SToBE swaps the two bytes of every unit: 0x0102 becomes 0x0201, and 0x00FF becomes 0xFF00.
TEST(StringParser, SwapsEveryUnit) {
    std::u16string text = u"\u0102\u00FF";
    StringParser::SToBE(text);
    EXPECT_EQ(text, (std::u16string{0x0201, 0xFF00}));
}

// ToUnicode writes characters beyond the 16-bit range as surrogate pairs and repairs the lone E9
// byte to U+00E9. FromUnicode reverses the pairs.
TEST(PathText, WideForms) {
    EXPECT_EQ(qfilesys::ToUnicode("a\xC4\x8D\xF0\x9F\x98\x80"), (std::wstring{L'a', 0x10D, 0xD83D, 0xDE00}));
    EXPECT_EQ(qfilesys::ToUnicode("\xE9"), std::wstring(1, 0xE9));
    EXPECT_EQ(qfilesys::FromUnicode(std::wstring{L'a', 0x10D, 0xD83D, 0xDE00}), "a\xC4\x8D\xF0\x9F\x98\x80");
}

// Random bytes, including invalid UTF-8, truncated sequences, surrogates and code points above
// U+10FFFF, each in a buffer of exactly its size so the sanitizers see any stray access.
TEST(StringFuzz, RepairConstructionAndSteps) {
    // A fixed seed makes every failure reproducible.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> length(0, 24);
    const unsigned char interesting[] = {0x00, 0x61, 0x80, 0xBF, 0xC2, 0xDF, 0xE0, 0xED,
                                         0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
    for (int round = 0; round < 30000; ++round) {
        const int n = length(rng);
        auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            // Half the bytes come from the fixed list and half are uniform.
            buffer[i] = static_cast<char>(rng() % 2 ? rng() % 256 : interesting[rng() % sizeof interesting]);
        }
        const std::string raw(buffer.get(), static_cast<std::size_t>(n));

        // The repair must give valid UTF-8, and repairing again must change nothing.
        std::string repaired = raw;
        internal::UTF8::MakeValidUTF8(repaired);
        ASSERT_TRUE(internal::UTF8::IsValidUTF8(repaired.data(), repaired.size())) << testing::PrintToString(raw);
        std::string again = repaired;
        internal::UTF8::MakeValidUTF8(again);
        ASSERT_EQ(again, repaired);

        // Building a String must give the same bytes as MakeValidUTF8, and a round trip through
        // UTF-16 must keep them.
        const String text(buffer.get(), static_cast<std::size_t>(n));
        ASSERT_EQ(text.Str(), repaired);
        ASSERT_EQ(String(text.ToW()).Str(), repaired);
        // Characters beyond 16 bits take two UTF-16 units, so the unit count can exceed Length but
        // never falls below it.
        ASSERT_EQ(static_cast<int>(text.ToW().size()) >= text.Length(), true);

        // Steps over raw bytes: forward to the end and back to the start, never outside.
        StringIterator it(buffer.get(), static_cast<std::size_t>(n), false);
        const int length = it.Length();
        int forward = 0;
        while (!it.IsEnd()) {
            ++it;
            ASSERT_LE(++forward, n);
        }
        ASSERT_EQ(forward, length);
        int back = 0;
        while (it.ByteIdx() > 0) {
            --it;
            ASSERT_LE(++back, n);
        }
        // Overshooting moves in both directions must leave ByteIdx within 0 to n.
        it.Move(n).Move(-n).IncByBytes(n / 2).DecByBytes(2);
        ASSERT_GE(it.ByteIdx(), 0);
        ASSERT_LE(it.ByteIdx(), n);
        (void)it.GetRange();
        (void)text.Mid(n % 5, 3);
        (void)text.Split("\xC3", false);
    }
}
