/*
 * Tests the text encoding layer. The Windows-1250, UTF-8 and UTF-16 encodings are checked against
 * iconv through IconvReference. Their decode queries return a negative byte count when more input
 * is needed and -1 when the input is malformed. TextConverter, TextIterator and UnicodeConverter
 * convert between encodings and replace bad input. The TextEncoding registry finds encodings by
 * name and holds a process-wide default, which the tests change and then restore. Case tables,
 * character classes and the UTF8 helpers are checked as well.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "iconv_reference.h"
#include "qcore/char_map.h"
#include "qcore/string.h"
#include "qcore/text_converter.h"
#include "qcore/text_encoding_exception.h"
#include "qcore/text_encoding_manager.h"
#include "qcore/text_iterator.h"
#include "qcore/unicode.h"
#include "qcore/unicode_converter.h"
#include "qcore/utf16_encoding.h"
#include "qcore/utf8.h"
#include "qcore/utf8_encoding.h"
#include "qcore/windows1250_encoding.h"

using namespace qcore;
using namespace qcore::internal;

namespace {

const unsigned char* u(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// Converts the whole input with '?' as the replacement and returns only the output bytes.
std::string converted(const TextEncoding& from, const TextEncoding& to, const std::string& bytes) {
    std::string out;
    TextConverter(from, to, '?').convert(bytes.data(), static_cast<int>(bytes.size()), out);
    return out;
}

// Bytes drawn mostly from the interesting places of UTF-8, so that valid sequences occur often.
std::string randomBytes(std::mt19937& rng, std::size_t maxLength) {
    static const unsigned char pool[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                         0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                         0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<int> pick(0, sizeof pool - 1);
    std::uniform_int_distribution<int> any(0, 255);
    std::string bytes(length(rng), '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() % 4 == 0 ? any(rng) : pool[pick(rng)]);
    return bytes;
}

}  // namespace

// iconv decodes each single byte to UTF-32LE. It must fail on the five bytes the table leaves as
// kUndefined and agree with the table on all the others. Every defined code point must also encode
// back to its own byte, while the undefined bytes encode to nothing.
TEST(Windows1250, TableMatchesIconv) {
    IconvReference iconv("UTF-32LE", "CP1250");
    ASSERT_TRUE(iconv.ok());
    const Windows1250Encoding encoding;
    const std::set<int> undefined = {0x81, 0x83, 0x88, 0x90, 0x98};
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const unsigned char byte = static_cast<unsigned char>(b);
        const auto reference = iconv.convert(std::string(1, static_cast<char>(b)));
        int expected = Windows1250Encoding::kUndefined;
        if (undefined.count(b)) {
            EXPECT_FALSE(reference) << "iconv defines this byte";
        } else {
            ASSERT_TRUE(reference);
            expected = static_cast<int>(codePoints(*reference).at(0));
        }
        EXPECT_EQ(encoding.characterMap()[b], expected);
        EXPECT_EQ(encoding.convert(&byte), expected);
        EXPECT_EQ(encoding.queryConvert(&byte, 1), expected);
        EXPECT_EQ(encoding.sequenceLength(&byte, 1), 1);
        unsigned char back = 0;
        EXPECT_EQ(encoding.convert(expected, &back, 1), undefined.count(b) ? 0 : 1);
        if (!undefined.count(b)) {
            EXPECT_EQ(back, byte);
        }
    }
    // With zero bytes available, the query returns -1 rather than asking for more.
    EXPECT_EQ(encoding.queryConvert(u("a"), 0), -1);
}

// A code point missing from the table encodes to 0 bytes, so TextConverter puts '?' in its place.
TEST(Windows1250, EncodesOnlyItsCharacters) {
    const Windows1250Encoding encoding;
    unsigned char byte = 0;
    EXPECT_EQ(encoding.convert(0x20AC, &byte, 1), 1);
    EXPECT_EQ(byte, 0x80);
    EXPECT_EQ(encoding.convert(0x0161, &byte, 1), 1);
    EXPECT_EQ(byte, 0x9A);
    EXPECT_EQ(encoding.convert(0x00E3, &byte, 1), 0);
    EXPECT_EQ(converted(UTF8Encoding(), encoding, "\xC3\xA3"), "?");
}

TEST(UTF8, ValidityAndRepairMatchIconvOnRandomBytes) {
    IconvReference utf8("UTF-32LE", "UTF-8");
    IconvReference windows1250("UTF-8", "CP1250");
    ASSERT_TRUE(utf8.ok() && windows1250.ok());
    // The reference repair: a complete valid sequence stays, every other byte is read as Windows-1250.
    auto referenceRepair = [&](const std::string& bytes) {
        std::string out;
        for (std::size_t i = 0; i < bytes.size();) {
            std::size_t taken = 0;
            for (std::size_t k = 1; k <= 4 && i + k <= bytes.size() && !taken; ++k) {
                const auto r = utf8.convert(bytes.substr(i, k));
                if (r && r->size() == 4)
                    taken = k;
            }
            if (taken) {
                out += bytes.substr(i, taken);
                i += taken;
            } else {
                out += windows1250.convert(bytes.substr(i, 1)).value_or("\xEF\xBF\xBE");
                ++i;
            }
        }
        return out;
    };

    std::mt19937 rng(1234);
    int validSeen = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string bytes = randomBytes(rng, 12);
        const bool valid = utf8.convert(bytes).has_value();
        validSeen += valid;
        ASSERT_EQ(UTF8::IsValidUTF8(bytes.data(), bytes.size()), valid) << testing::PrintToString(bytes);
        std::string repaired = bytes;
        UTF8::MakeValidUTF8(repaired);
        ASSERT_EQ(repaired, referenceRepair(bytes)) << testing::PrintToString(bytes);
    }
    // Ensures enough inputs were valid for the validity comparison to mean something.
    EXPECT_GT(validSeen, 1000);
}

// Well-formed input passes, and every malformed or truncated sequence in the table fails.
TEST(UTF8, ValidityTable) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"abc", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC0\x80", false},
        {"\xED\xA0\x80", false},
        {"\xF5\x80\x80\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xE0\x9F\xBF", false},
        {"\xC3", false},
        {"\xEF\xBF\xBE", true},
        {"\xF8\x88\x80\x80\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(UTF8::IsValidUTF8(c.bytes, std::strlen(c.bytes)), c.valid);
    }
}

TEST(UTF8, RepairExamples) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a\xE9"
         "b",
         "a\xC3\xA9"
         "b"},
        {"a\xC3\xA9"
         "b",
         "a\xC3\xA9"
         "b"},
        {"\x81", "\xEF\xBF\xBE"},
        {"\xE8"
         "a",
         "\xC4\x8D"
         "a"},
        {"\xF0\x9F\x98", "\xC4\x91\xC5\xBA\xEF\xBF\xBE"},  // a truncated sequence: three Windows-1250 bytes
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        UTF8::MakeValidUTF8(s);
        EXPECT_EQ(s, c.out) << testing::PrintToString(c.in);
    }
}

// A query of -n means n bytes are needed: the euro given 1 byte gives -3, and the same bytes given
// 3 decode to 0x20AC. sequenceLength reports the length the lead byte announces even for malformed
// input, and -1 when no bytes are given.
TEST(UTF8Encoding, DecodesWithAvailableBytes) {
    const UTF8Encoding utf8;
    struct Case {
        const char* bytes;
        int length;
        int query;
        int sequence;
    };
    const Case cases[] = {
        {"A", 1, 'A', 1},
        {"\xE2\x82\xAC", 1, -3, 3},
        {"\xE2\x82\xAC", 3, 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 2, -4, 4},
        {"\xF0\x9F\x98\x80", 4, 0x1F600, 4},
        {"\xC0\x80", 2, -1, 2},
        {"\x80", 1, -1, 1},
        {"\xFE", 1, -1, 1},
        {"\xF8\x88\x80\x80\x80", 5, -1, 5},
        {"\xE2\x28\xA1", 3, -1, 3},
        {"A", 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)) + " given " + std::to_string(c.length));
        EXPECT_EQ(utf8.queryConvert(u(c.bytes), c.length), c.query);
        EXPECT_EQ(utf8.sequenceLength(u(c.bytes), c.length), c.sequence);
    }
    EXPECT_EQ(utf8.convert(u("\xE2\x82\xAC")), 0x20AC);
    struct Encoded {
        int codePoint;
        const char* bytes;
    };
    const Encoded encoded[] = {{0x41, "A"},
                               {0xE9, "\xC3\xA9"},
                               {0xD800, "\xED\xA0\x80"},
                               {0xFFFF, "\xEF\xBF\xBF"},
                               {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    for (const Encoded& e : encoded) {
        unsigned char out[4] = {};
        // Passing nullptr with size 0 returns the byte count without writing. Code points above
        // 0x10FFFF and negative ones encode to 0 bytes, while 0xD800 still encodes to three.
        const int n = utf8.convert(e.codePoint, out, 4);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), e.bytes) << e.codePoint;
        EXPECT_EQ(utf8.convert(e.codePoint, nullptr, 0), n);
    }
    EXPECT_EQ(utf8.convert(0x110000, nullptr, 0), 0);
    EXPECT_EQ(utf8.convert(-1, nullptr, 0), 0);
}

TEST(UTF16Encoding, HonoursTheByteOrderBothWays) {
    const UTF16Encoding little(UTF16Encoding::LITTLE_ENDIAN_BYTE_ORDER);
    const UTF16Encoding big(UTF16Encoding::BIG_ENDIAN_BYTE_ORDER);
    EXPECT_EQ(little.getByteOrder(), UTF16Encoding::LITTLE_ENDIAN_BYTE_ORDER);
    EXPECT_EQ(big.getByteOrder(), UTF16Encoding::BIG_ENDIAN_BYTE_ORDER);
    // Given a mark value, 0xFEFF selects little-endian and 0xFFFE big-endian.
    EXPECT_EQ(UTF16Encoding(0xFEFF).getByteOrder(), UTF16Encoding::LITTLE_ENDIAN_BYTE_ORDER);
    EXPECT_EQ(UTF16Encoding(0xFFFE).getByteOrder(), UTF16Encoding::BIG_ENDIAN_BYTE_ORDER);

    const UTF8Encoding utf8;
    const std::string text = "a\xC4\x8D\xF0\x9F\x98\x80";  // a, č, U+1F600
    const std::string le("a\0\x0D\x01\x3D\xD8\x00\xDE", 8);
    const std::string be("\0a\x01\x0D\xD8\x3D\xDE\x00", 8);
    EXPECT_EQ(converted(utf8, little, text), le);
    EXPECT_EQ(converted(utf8, big, text), be);
    EXPECT_EQ(converted(little, utf8, le), text);
    EXPECT_EQ(converted(big, utf8, be), text);
    EXPECT_EQ(big.convert(u("\xD8\x3D\xDE\x00")), 0x1F600);
    // Two bytes of a high surrogate already report the full four-byte length.
    EXPECT_EQ(big.sequenceLength(u("\xD8\x3D"), 2), 4);
}

TEST(UTF16Encoding, SurrogatesAndShortInput) {
    const UTF16Encoding le(UTF16Encoding::LITTLE_ENDIAN_BYTE_ORDER);
    struct Case {
        std::string bytes;
        int query;
        int sequence;
    };
    // One byte needs 2 more to decide, giving -2, and a lone high surrogate needs 4, giving -4. A
    // high surrogate followed by anything but a low one is malformed across all 4 bytes, while a
    // lone low surrogate is malformed over 2.
    const Case cases[] = {
        {std::string("A", 1), -2, -2},
        {std::string("A\0", 2), 'A', 2},
        {std::string("\x3D\xD8", 2), -4, 4},
        {std::string("\x3D\xD8\x41\x00", 4), -1, 4},  // high surrogate, then no low one
        {std::string("\x3D\xD8\x00\xE0", 4), -1, 4},  // nor above the low surrogates
        {std::string("\x00\xDC\x41\x00", 4), -1, 2},  // a lone low surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(le.queryConvert(u(c.bytes.data()), static_cast<int>(c.bytes.size())), c.query);
        EXPECT_EQ(le.sequenceLength(u(c.bytes.data()), static_cast<int>(c.bytes.size())), c.sequence);
    }
    EXPECT_EQ(le.convert(0x110000, nullptr, 0), 0);
}

TEST(TextConverter, ReplacesInvalidInputAndCountsIt) {
    const UTF16Encoding le(UTF16Encoding::LITTLE_ENDIAN_BYTE_ORDER);
    const UTF8Encoding utf8;
    // convert appends to out and returns the number of replacements it made.
    std::string out = "keep:";
    // A high surrogate followed by A: the A is consumed with it.
    EXPECT_EQ(TextConverter(le, utf8, '?')
                  .convert(std::string("\x00\xD8"
                                       "A\0"
                                       "B\0",
                                       6)
                               .data(),
                           6, out),
              1);
    EXPECT_EQ(out, "keep:?B");
    // A truncated tail gives one replacement and ends the conversion.
    out.clear();
    // Three bytes of UTF-16 leave a one-byte tail, which gives one '?' and ends the conversion.
    EXPECT_EQ(TextConverter(le, utf8, '?').convert("A\0B", 3, out), 1);
    EXPECT_EQ(out, "A?");
    out.clear();
    EXPECT_EQ(TextConverter(utf8, utf8, '?').convert("a\xE2\x82", 3, out), 1);
    EXPECT_EQ(out, "a?");
    // The byte-string form walks with an iterator and carries on after a truncated sequence.
    out.clear();
    EXPECT_EQ(TextConverter(utf8, utf8, '?')
                  .convert(std::string("\xE2"
                                       "b"),
                           out),
              1);
    EXPECT_EQ(out, "?b");
    out.clear();
    // The transform is applied to each code point before encoding, and no replacement is needed
    // here.
    EXPECT_EQ(TextConverter(utf8, utf8, '*').convert(std::string("x\xC3\xA9"), out, Unicode::toUpper), 0);
    EXPECT_EQ(out, "X\xC3\x89");
    // Null input converts nothing and returns 0.
    EXPECT_EQ(TextConverter(utf8, utf8).convert(nullptr, 5, out), 0);
}

TEST(TextIterator, WalksCodePoints) {
    const UTF8Encoding utf8;
    // The tail has three bad bytes: 0xFF and a truncated two-byte sequence. Each gives -1 and the
    // walk moves on one byte, hence three -1 values.
    const std::string text = "a\xE2\x82\xAC\xFF\xE2\x82";
    std::vector<int> seen;
    const TextIterator end(text);
    for (TextIterator it(text, utf8); it != end; ++it)
        seen.push_back(*it);
    EXPECT_EQ(seen, (std::vector<int>{'a', 0x20AC, -1, -1, -1}));
    TextIterator a(text, utf8);
    // An iterator built only from an end position equals the end, and dereferencing it gives -1.
    TextIterator b(text.end());
    a.swap(b);
    EXPECT_TRUE(b != end);
    EXPECT_TRUE(a == end);
    EXPECT_EQ(*a, -1);
}

// Output is replaced, not appended. An invalid byte becomes the unit 0xFFFF, and null input gives
// an empty result. A lone high surrogate is replaced by one '?' that takes the following unit with
// it.
TEST(UnicodeConverter, ConvertsBothWays) {
    std::u16string utf16 = u"old";
    UnicodeConverter::toUTF16("\xF0\x9F\x98\x80", utf16);
    EXPECT_EQ(utf16, (std::u16string{0xD83D, 0xDE00}));
    UnicodeConverter::toUTF16(std::string("\xFF"), utf16);
    EXPECT_EQ(utf16, std::u16string(1, 0xFFFF));
    UnicodeConverter::toUTF16(static_cast<const char*>(nullptr), utf16);
    EXPECT_TRUE(utf16.empty());

    std::string utf8 = "old";
    UnicodeConverter::toUTF8(u"\xD83D\xDE00z", utf8);
    EXPECT_EQ(utf8, "\xF0\x9F\x98\x80z");
    UnicodeConverter::toUTF8(std::u16string{0xD800, 'A', 'B'}, utf8);
    EXPECT_EQ(utf8, "?B");
    UnicodeConverter::toUTF8(std::u16string{'x', 0xDC00}, utf8);
    EXPECT_EQ(utf8, "x?");
    UnicodeConverter::toUTF8(static_cast<const char16_t*>(nullptr), utf8);
    EXPECT_TRUE(utf8.empty());
}

// Names match without regard to case and through aliases, and an empty name gives UTF-8. find
// returns null for an unknown name, whereas byName throws with code 5.
TEST(TextEncodingRegistry, FindsByNameIgnoringCase) {
    EXPECT_STREQ(TextEncoding::byName("utf8").canonicalName(), "UTF-8");
    EXPECT_STREQ(TextEncoding::byName("CP1250").canonicalName(), "windows-1250");
    EXPECT_STREQ(TextEncoding::byName("Windows-1250").canonicalName(), "windows-1250");
    EXPECT_STREQ(TextEncoding::byName("utf16").canonicalName(), "UTF-16");
    EXPECT_STREQ(TextEncoding::byName("").canonicalName(), "UTF-8");
    EXPECT_STREQ(TextEncoding::global().canonicalName(), "UTF-8");
    EXPECT_EQ(TextEncoding::find("latin1"), nullptr);
    try {
        TextEncoding::byName("latin1");
        FAIL() << "no exception";
    } catch (const TextEncodingException& e) {
        EXPECT_EQ(e.Code(), 5);
        EXPECT_STREQ(e.what(), "Encoding not found");
    }
}

// global with a pointer installs that encoding and returns the previous one. Restoring it at the
// end matters, because other tests expect UTF-8 as the default.
TEST(TextEncodingRegistry, AddRemoveAndGlobal) {
    auto big = std::make_shared<UTF16Encoding>(UTF16Encoding::BIG_ENDIAN_BYTE_ORDER);
    TextEncoding::add(big, "UTF-16BE");
    EXPECT_EQ(TextEncoding::find("utf-16be"), big);
    TextEncoding::remove("UTF-16BE");
    EXPECT_EQ(TextEncoding::find("utf-16be"), nullptr);

    auto windows = TextEncoding::find("cp1250");
    const TextEncoding::Ptr previous = TextEncoding::global(windows);
    EXPECT_STREQ(previous->canonicalName(), "UTF-8");
    EXPECT_EQ(&TextEncoding::global(), windows.get());
    EXPECT_EQ(TextEncoding::global(previous), windows);
}

// Each thread adds, finds and removes its own name 200 times. A total of 800 means no lookup ever
// missed the entry its own thread had just added.
TEST(TextEncodingRegistry, UsableFromManyThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const String name(("extra-" + std::to_string(t)).c_str());
            for (int i = 0; i < 200; ++i) {
                TextEncoding::add(std::make_shared<UTF8Encoding>(), name);
                if (TextEncoding::find(name))
                    ++found;
                TextEncoding::remove(name);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), 800);
}

// The case tables must agree with the C.UTF-8 locale. A mapping outside the table's range counts
// as no change. 0x131 and 0x17F are also held to upper-case to themselves, as the tables keep them
// unchanged.
TEST(CaseTables, MatchTheCLibrary) {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!utf8)
        GTEST_SKIP() << "no C.UTF-8 locale";
    int raised = 0;
    for (int cp = 0; cp < CharMap::kSize; ++cp) {
        SCOPED_TRACE(cp);
        int lower = static_cast<int>(towlower_l(static_cast<wint_t>(cp), utf8));
        int upper = static_cast<int>(towupper_l(static_cast<wint_t>(cp), utf8));
        if (lower >= CharMap::kSize)
            lower = cp;
        if (upper >= CharMap::kSize || cp == 0x131 || cp == 0x17F)
            upper = cp;
        EXPECT_EQ(Unicode::toLower(cp), lower);
        EXPECT_EQ(Unicode::toUpper(cp), upper);
        raised += upper != cp;
    }
    freelocale(utf8);
    EXPECT_EQ(raised, 202);
    EXPECT_EQ(Unicode::toLower(0x3A3), 0x3A3);
    EXPECT_EQ(Unicode::toUpper(-1), -1);
}

// Each code point must carry exactly the listed class bits, no more.
TEST(CharProperties, Classes) {
    struct Case {
        int cp;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {0x09, CharMap::kControl | CharMap::kWhiteSpace},
        {0x20, CharMap::kBlank | CharMap::kWhiteSpace},
        {0xA0, CharMap::kBlank | CharMap::kWhiteSpace},
        {0x85, CharMap::kControl | CharMap::kWhiteSpace},
        {'7', CharMap::kDigit | CharMap::kHexDigit},
        {'a', CharMap::kLetter | CharMap::kLower | CharMap::kHexDigit},
        {0x160, CharMap::kLetter | CharMap::kUpper},
        {'!', CharMap::kPunctuation},
        {'+', CharMap::kSymbol},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharMap::CharProperties[c.cp], c.bits) << c.cp;
    EXPECT_EQ(CharMap::AsciiApproximation[0x161], 's');
    EXPECT_EQ(CharMap::AsciiApproximation[0x142], 'l');
    EXPECT_EQ(CharMap::AsciiApproximation[0xBD], '1');
    EXPECT_EQ(CharMap::AsciiApproximation[0xA9], '?');
}

// compare is case-sensitive, so Š sorts before š and gives -1. The icompare overloads take a start
// and an optional length on one side or both. A start or length past the end is clipped, so
// comparing from 99 against an empty string gives 0.
TEST(UTF8, CompareAndCaseFunctions) {
    const std::string upper = "\xC5\xA0KODA";  // ŠKODA
    const std::string lower = "\xC5\xA1koda";  // škoda
    struct Case {
        int actual;
        int expected;
    };
    const std::string abc = "abc";
    const Case cases[] = {
        {UTF8::icompare(upper, lower), 0},
        {UTF8::compare(upper, lower), -1},
        {UTF8::compare("a", "ab"), -1},
        {UTF8::compare("ab", "a"), 1},
        {UTF8::compare("b", "ab"), 1},
        {UTF8::compare(abc, 1, 5, abc.begin() + 1, abc.end()), 0},
        {UTF8::icompare("abcX", 3, std::string("ABCY")), 0},
        {UTF8::icompare(upper, 3, lower, 3), 0},
        {UTF8::icompare(upper, 5, lower, 2), 1},
        {UTF8::icompare(upper, 2, 2, "ko"), 0},
        {UTF8::icompare(upper, 2, 100, lower, 2), 0},
        {UTF8::icompare("xABCx", 1, 3, "zabcz", 1, 3), 0},
        {UTF8::icompare(upper, 4, 2, abc.begin(), abc.end()), 1},
        {UTF8::icompare(upper, 4, "DA"), 0},
        {UTF8::icompare(upper, 99, ""), 0},
        {UTF8::icompare(upper, "\xC5\xA1KoDa"), 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;

    EXPECT_EQ(UTF8::toUpper(lower), upper);
    EXPECT_EQ(UTF8::toLower(upper), lower);
    std::string s = "\xC3\xBF\xC4\xB1x\xFF";
    // Characters without a mapping stay as they are, and the invalid byte becomes '?'.
    EXPECT_EQ(UTF8::toUpperInPlace(s), "\xC5\xB8\xC4\xB1X?");  // ÿ -> Ÿ, dotless i stays
    std::string bom = "\xEF\xBB\xBFtext";
    UTF8::removeBOM(bom);
    EXPECT_EQ(bom, "text");
    // removeBOM does nothing when there is no mark, so a second call is harmless.
    UTF8::removeBOM(bom);
    EXPECT_EQ(bom, "text");
}

// NextChar never goes past end, and PrevChar stops at begin. ThisChar returns 0 for a cut-off
// sequence, for a position inside a character, and at end.
TEST(UTF8, CharacterSteps) {
    const std::string text =
        "a\xE2\x82\xAC"
        "b";
    const char* begin = text.data();
    const char* end = begin + text.size();
    EXPECT_EQ(UTF8::NextChar(begin, end), begin + 1);
    EXPECT_EQ(UTF8::NextChar(begin + 1, end), begin + 4);
    EXPECT_EQ(UTF8::NextChar(end, end), end);
    EXPECT_EQ(UTF8::NextChar(begin + 1, begin + 3), begin + 3);  // never past the end
    EXPECT_EQ(UTF8::PrevChar(begin + 4, begin), begin + 1);
    EXPECT_EQ(UTF8::PrevChar(begin, begin), begin);
    EXPECT_EQ(UTF8::ThisChar(begin + 1, end), 0x20AC);
    EXPECT_EQ(UTF8::ThisChar(begin + 1, begin + 3), 0);
    EXPECT_EQ(UTF8::ThisChar(begin + 2, end), 0);
    EXPECT_EQ(UTF8::ThisChar(end, end), 0);
    EXPECT_EQ(UTF8::CountChar(begin, end), 3);
}
