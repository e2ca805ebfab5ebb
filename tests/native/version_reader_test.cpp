// The executable version reader through the exported C functions only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qcore/temp_dir.h"
#include "support/test_files.h"
#include "support/updater_library.h"

namespace {

// Spreads each ASCII character over two bytes with a zero high byte, the little-endian UTF-16 form
// of resource keys; "AB" becomes "A\0B\0".
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

// Offset of the version block in a fixture: 6 bytes before its "VS_VERSION_INFO" key.
std::size_t VersionBlockOffset(const std::string& exe) { return exe.find(Utf16("VS_VERSION_INFO")) - 6; }

// The block's first two bytes are its stated length, read little-endian, so bytes 0x5C 0x03 at
// start give an end of start + 0x035C = start + 860.
std::size_t VersionBlockEnd(const std::string& exe) {
    const std::size_t start = VersionBlockOffset(exe);
    return start + static_cast<unsigned char>(exe[start]) + (static_cast<unsigned char>(exe[start + 1]) << 8);
}

// Members are built in declaration order, so library is open and create is found before wine is
// made, and the destructor frees wine while the library is still loaded.
class VersionReaderTest : public testing::Test {
protected:
    UpdaterLibrary library;
    decltype(&wine_create) create = UPDATER_FUNCTION(library, wine_create);
    decltype(&wine_destroy) destroy = UPDATER_FUNCTION(library, wine_destroy);
    decltype(&wine_load) load = UPDATER_FUNCTION(library, wine_load);
    decltype(&wine_get_product_number) productNumber = UPDATER_FUNCTION(library, wine_get_product_number);
    decltype(&wine_get_internal_name) internalName = UPDATER_FUNCTION(library, wine_get_internal_name);
    decltype(&VerQueryValueA) query = UPDATER_FUNCTION(library, VerQueryValueA);
    TempDir dir;
    CWineApi* wine = create();

    ~VersionReaderTest() override { destroy(wine); }

    // Loads bytes written to a file of their own.
    int LoadBytes(const std::string& bytes) {
        // Each call overwrites the same file, so one fixture serves every variant a test writes.
        WriteBytes(dir.file("candidate.exe"), bytes);
        return load(wine, dir.file("candidate.exe").c_str());
    }
};

// Each case uses its own fresh handle, so a success in one row cannot leave texts that a later
// failing row would then report.
TEST_F(VersionReaderTest, ReadsOnlyThirtyTwoBitExecutablesWithAnEnglishUnicodeTable) {
    struct Case {
        const char* file;
        int loaded;
    } cases[] = {
        {"pe/app32.exe", 1},
        {"pe/lowercase32.exe", 1},
        {"pe/app64.exe", 0},
        {"pe/german32.exe", 0},
        {"pe/noversion32.exe", 0},
        {"pe/missing.exe", 0},
        {"pe/make-fixtures", 0},  // not an executable
        {"pe", 0},                // a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A failed load on a new handle must leave both texts empty, not absent.
        CWineApi* fresh = create();
        EXPECT_EQ(load(fresh, TestData(c.file).c_str()), c.loaded);
        EXPECT_STREQ(productNumber(fresh), c.loaded ? "5.2.1.0" : "");
        EXPECT_STREQ(internalName(fresh), c.loaded ? "TavriApp" : "");
        destroy(fresh);
    }
}

// After one good load, two failing loads of different kinds must not clear or overwrite what the
// first one read.
TEST_F(VersionReaderTest, FailedLoadKeepsThePreviousTexts) {
    ASSERT_EQ(load(wine, TestData("pe/app32.exe").c_str()), 1);
    EXPECT_EQ(load(wine, TestData("pe/noversion32.exe").c_str()), 0);
    EXPECT_EQ(load(wine, TestData("pe/app64.exe").c_str()), 0);
    EXPECT_STREQ(productNumber(wine), "5.2.1.0");
    EXPECT_STREQ(internalName(wine), "TavriApp");
}

TEST_F(VersionReaderTest, AcceptsArmThumbMachine) {
    std::string exe = ReadBytes(TestData("pe/app32.exe"));
    // The word at offset 60 gives the PE header offset (only its low byte is read here); 4 more
    // bytes skip the "PE\0\0" signature and reach the machine field.
    const std::size_t machine = static_cast<unsigned char>(exe[60]) + 4;
    exe[machine] = '\xC2';
    exe[machine + 1] = '\x01';
    EXPECT_EQ(LoadBytes(exe), 1);
    // The same file with the x64 machine value must be refused, so the earlier success came from
    // the ARM Thumb value alone.
    exe[machine] = '\x64';
    exe[machine + 1] = '\x86';
    EXPECT_EQ(LoadBytes(exe), 0);
}

TEST_F(VersionReaderTest, TruncatedFileFailsUntilTheVersionBlockIsWhole) {
    const std::string exe = ReadBytes(TestData("pe/app32.exe"));
    const std::size_t blockEnd = VersionBlockEnd(exe);
    // Lengths step by 8 while far from the block's end, then by 1 from there to the whole file, so
    // each length just below and at the boundary is tried; with blockEnd 1000, lengths go 0, 8, …,
    // 992, 993, … 1000.
    for (std::size_t length = 0; length <= exe.size(); length += (length + 8 < blockEnd ? 8 : 1)) {
        SCOPED_TRACE(length);
        EXPECT_EQ(LoadBytes(exe.substr(0, length)), length >= blockEnd ? 1 : 0);
    }
}

TEST_F(VersionReaderTest, HostileFilesAreRefusedAtOnce) {
    const std::string exe = ReadBytes(TestData("pe/app32.exe"));
    TempDir outside;
    for (const auto& [name, kind] : kHostileKinds) {
        SCOPED_TRACE(name);
        // Every kind is planted at the same name, replacing the previous kind, and the link's
        // target sits in a second folder outside dir.
        PlantHostile(dir.file("mKivara.exe"), kind, outside.file("mKivara.exe"), exe);
        // The sparse file still holds a whole executable at its start.
        EXPECT_EQ(load(wine, dir.file("mKivara.exe").c_str()), kind == Hostile::kSparse2GiB ? 1 : 0);
    }
    // A resource section that claims gigabytes is not read into memory.
    std::string huge = exe;
    // In a section header the 8-byte name is followed by virtual size and address, so 16 bytes
    // past ".rsrc" is the raw data size, set here to 0x80000000.
    const std::size_t rawSize = huge.find(".rsrc") + 16;
    huge.replace(rawSize, 4, std::string("\x00\x00\x00\x80", 4));
    WriteBytes(dir.file("huge.exe"), huge);
    // The file is made 3 GiB so the claimed 2 GiB of raw data really exists in it, and refusal
    // must come from the size limit, not from a short file.
    std::filesystem::resize_file(dir.file("huge.exe"), std::uintmax_t{3} << 30);
    EXPECT_EQ(load(wine, dir.file("huge.exe").c_str()), 0);
}

TEST_F(VersionReaderTest, NullHandlesAnswerAtOnce) {
    EXPECT_EQ(load(nullptr, TestData("pe/app32.exe").c_str()), 0);
    EXPECT_STREQ(productNumber(nullptr), "");
    EXPECT_STREQ(internalName(nullptr), "");
    // A null path on a valid handle fails as well.
    EXPECT_EQ(load(wine, nullptr), 0);
    destroy(nullptr);
}

// block is a separate copy of the version block, so queries see only its stated length, as they
// would for a block Windows copied out.
class VersionQueryTest : public VersionReaderTest {
protected:
    std::string exe = ReadBytes(TestData("pe/app32.exe"));
    // The block as Windows hands it out: a copy in memory of its stated length.
    std::string block = exe.substr(VersionBlockOffset(exe), VersionBlockEnd(exe) - VersionBlockOffset(exe));

    // The text a query returns (and frees), or "<none>" when it fails.
    std::string Text(const char* subBlock) {
        void* buffer = nullptr;
        // Starting at 99 shows whether a failing query sets the length to zero; success returns a
        // copy that the caller frees.
        unsigned length = 99;
        if (!query(block.data(), subBlock, &buffer, &length))
            return length == 0 ? "<none>" : "<length not cleared>";
        std::string text(static_cast<char*>(buffer), length);
        std::free(buffer);
        return text;
    }
};

TEST_F(VersionQueryTest, FindsTextsCaseInsensitivelyAndSkipsEmptyComponents) {
    EXPECT_EQ(Text("\\StringFileInfo\\040904B0\\CompanyName"), "Quenmar");
    EXPECT_EQ(Text("\\stringfileinfo\\040904b0\\COMPANYNAME"), "Quenmar");
    // Doubled and trailing backslashes are skipped as empty components, and a missing leading one
    // is accepted too.
    EXPECT_EQ(Text("\\\\StringFileInfo\\\\040904B0\\FileVersion\\"), "5.2.0.99");
    EXPECT_EQ(Text("StringFileInfo\\040904B0\\ProductVersion"), "5.2.1.0");
    // A name must match whole: neither a prefix nor a longer key counts, and a table for another
    // language is not found.
    EXPECT_EQ(Text("\\StringFileInfo\\040904B0\\Company"), "<none>");
    EXPECT_EQ(Text("\\StringFileInfo\\040904B0\\CompanyNameX"), "<none>");
    EXPECT_EQ(Text("\\StringFileInfo\\040704B0\\CompanyName"), "<none>");
}

TEST_F(VersionQueryTest, RootAndTranslationPointIntoTheBlock) {
    // An empty or null sub-block is taken as the root, like "\\".
    for (const char* subBlock : {"\\", "", static_cast<const char*>(nullptr)}) {
        void* buffer = nullptr;
        unsigned length = 0;
        ASSERT_TRUE(query(block.data(), subBlock, &buffer, &length));
        // Fifty-two bytes is the size of the fixed file information, thirteen 32-bit words.
        EXPECT_EQ(length, 52u);  // the fixed file information, signature first
        EXPECT_EQ(std::memcmp(buffer, "\xBD\x04\xEF\xFE", 4), 0);
        EXPECT_GE(static_cast<char*>(buffer), block.data());
        EXPECT_LT(static_cast<char*>(buffer), block.data() + block.size());
    }
    void* buffer = nullptr;
    unsigned length = 0;
    // Names under VarFileInfo also match case-insensitively; this buffer points into the block and
    // is not freed.
    ASSERT_TRUE(query(block.data(), "\\varfileinfo\\TRANSLATION", &buffer, &length));
    EXPECT_EQ(length, 4u);
    // These are the two 16-bit values 0x0409 and 0x04B0 that together name the "040904B0" string
    // table.
    EXPECT_EQ(std::string(static_cast<char*>(buffer), 4), std::string("\x09\x04\xB0\x04", 4));
}

TEST_F(VersionQueryTest, RefusesSixteenBitBlocksAndNullArguments) {
    void* buffer = nullptr;
    unsigned length = 0;
    EXPECT_FALSE(query(nullptr, "\\", &buffer, &length));
    EXPECT_FALSE(query(block.data(), "\\", nullptr, &length));
    // In the current layout offset 4 holds the type word and the key starts at 6; a 16-bit-era
    // block starts its key at 4, which writing 'V' there imitates.
    block[4] = 'V';  // a 16-bit-era block has its key where the type is now
    EXPECT_FALSE(query(block.data(), "\\", &buffer, &length));
}

TEST(WideTextTest, ComparesLengthsAndNarrows) {
    UpdaterLibrary library;
    auto compare = UPDATER_FUNCTION(library, strncmpiWex);
    auto length = UPDATER_FUNCTION(library, strlenWex);
    auto narrow = UPDATER_FUNCTION(library, wcstombsex);

    EXPECT_EQ(compare(u"ProductVersion", u"PRODUCTVERSION", 14), 0);
    // Letters are case-folded before comparing, so the result is the difference of the first
    // differing folded characters, 'c' minus 'd'.
    EXPECT_EQ(compare(u"abc", u"abD", 3), 'c' - 'd');
    EXPECT_EQ(compare(u"abc", u"abD", 2), 0);
    EXPECT_EQ(compare(u"ab", u"ab", 10), 0);  // a ends while equal
    // The shorter string's terminating zero is compared against 'c', giving 0 - 'c'.
    EXPECT_EQ(compare(u"ab", u"abc", 10), -'c');
    EXPECT_EQ(compare(u"\u00C4\u03A3", u"\u00E4\u03C3", 2), 0);  // beyond ASCII: Ä/ä, Σ/σ
    EXPECT_EQ(length(u"Tavri"), 5);
    EXPECT_EQ(length(u""), 0);

    char* out = nullptr;
    // The result is a newly allocated narrow string that the caller frees; the count excludes the
    // terminator.
    ASSERT_EQ(narrow(&out, u"T\u0141v"), 3);  // Ł keeps its low byte only
    EXPECT_EQ(std::string(out, 3), "T\x41v");
    std::free(out);
}

// Random mutations of real fixtures: whatever the headers say, no read may leave the file or
// the section (the sanitizer run checks that) and nothing may crash.
TEST_F(VersionQueryTest, SurvivesRandomlyMutatedInput) {
    // A fixed seed makes every run mutate identically, so a failure repeats.
    std::mt19937 random(20240611);
    const std::vector<std::string> fixtures = {exe, ReadBytes(TestData("pe/app64.exe")),
                                               ReadBytes(TestData("pe/noversion32.exe"))};
    const std::uint32_t interesting[] = {0, 1, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    // Each mutant gets 1 to 8 edits; one in three writes a 32-bit boundary value little-endian,
    // clipped at the end of the data, and the rest write one random byte.
    auto mutate = [&](std::string bytes) {
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < edits && !bytes.empty(); ++i) {
            const std::size_t at = random() % bytes.size();
            if (random() % 3 == 0) {
                const std::uint32_t value = interesting[random() % std::size(interesting)];
                for (int b = 0; b < 4 && at + b < bytes.size(); ++b)
                    bytes[at + b] = static_cast<char>(value >> 8 * b);
            } else {
                bytes[at] = static_cast<char>(random());
            }
        }
        // One mutant in ten is also cut to a random shorter length, possibly to zero.
        if (random() % 10 == 0)
            bytes.resize(random() % bytes.size());
        return bytes;
    };
    // Rounds cycle through the three fixtures; results are ignored, since only crashes and
    // sanitizer reports count here.
    for (int round = 0; round < 400; ++round) {
        const auto& fixture = fixtures[round % fixtures.size()];
        LoadBytes(mutate(fixture));
    }
    const std::string original = block;
    for (int round = 0; round < 2000; ++round) {
        block = mutate(original);
        // A stated length is a 16-bit field, at most 0xFFFF, so padding with zeros to 0x10000
        // bytes keeps every length the mutated header can claim inside the buffer.
        block.resize(0x10000, '\0');  // the query may rely on the stated length being there
        for (const char* path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904B0\\ProductVersion"}) {
            void* buffer = nullptr;
            unsigned length = 0;
            // Only the StringFileInfo path returns an allocated copy; the root and Translation
            // answers point into block and must not be freed.
            if (query(block.data(), path, &buffer, &length) && path[1] == 'S')
                std::free(buffer);
        }
    }
}

}  // namespace
