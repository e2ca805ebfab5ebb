// The device info file "TAVRI.nav" through the exported C functions only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "qcore/temp_dir.h"
#include "support/test_files.h"
#include "support/updater_library.h"

namespace {
namespace fs = std::filesystem;

// Encodes value little-endian, low byte first: 12345 (0x3039) gives 0x39, 0x30, 0x00, 0x00, and -7
// goes through the unsigned cast to 0xF9, 0xFF, 0xFF, 0xFF.
std::string Int32(std::int32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>(static_cast<std::uint32_t>(value) >> shift));
    return bytes;
}

// Lays out the 20-byte header: the 8-byte tag, the serial at bytes 8 to 11, "VERS" at 12 to 15 and
// the type at 16 to 19, followed by rest.
std::string InfoFile(std::int32_t serial, std::int32_t type, const std::string& rest = "") {
    return "TAVRSERN" + Int32(serial) + "VERS" + Int32(type) + rest;
}

// Members are initialized in declaration order, so library must precede the function pointers and
// create must precede info, whose initializer calls it.
class DeviceInfoTest : public testing::Test {
protected:
    // Runs before the members are destroyed, so the library is still loaded when the record is
    // freed.
    ~DeviceInfoTest() override { destroy(info); }

    // Loads bytes written to a file of their own.
    int LoadBytes(const std::string& bytes) {
        // Every call overwrites the same file, so each load in a loop sees only its own bytes.
        WriteBytes(dir.file("TAVRI.nav"), bytes);
        return load(info, dir.file("TAVRI.nav").c_str());
    }

    UpdaterLibrary library;
    decltype(&tavri_info_create) create = UPDATER_FUNCTION(library, tavri_info_create);
    decltype(&tavri_info_destroy) destroy = UPDATER_FUNCTION(library, tavri_info_destroy);
    decltype(&tavri_info_load) load = UPDATER_FUNCTION(library, tavri_info_load);
    decltype(&tavri_info_save) save = UPDATER_FUNCTION(library, tavri_info_save);
    decltype(&tavri_info_get_type) getType = UPDATER_FUNCTION(library, tavri_info_get_type);
    decltype(&tavri_info_set_type) setType = UPDATER_FUNCTION(library, tavri_info_set_type);
    decltype(&tavri_info_get_serial) getSerial = UPDATER_FUNCTION(library, tavri_info_get_serial);
    decltype(&tavri_info_set_serial) setSerial = UPDATER_FUNCTION(library, tavri_info_set_serial);
    TempDir dir;
    CTavriInfo* info = create();
};

TEST_F(DeviceInfoTest, LoadsTypeAndSerialOfAWellFormedHeader) {
    struct Case {
        std::int32_t serial;
        std::int32_t type;
        int loaded;
    } cases[] = {{12345, 3, 1}, {-7, 1, 1}, {0, 10, 1}, {12345, 0, 0}, {12345, 11, 0}, {99, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(LoadBytes(InfoFile(c.serial, c.type)), c.loaded);
        // A well-formed header sets both values even when its type is unknown.
        EXPECT_EQ(getType(info), c.type);
        EXPECT_EQ(getSerial(info), c.serial);
    }
}

TEST_F(DeviceInfoTest, MalformedFileLeavesTheRecordUnchanged) {
    setType(info, 7);
    setSerial(info, 4321);
    const std::string good = InfoFile(12345, 3, "rest");
    // Nineteen bytes is one short of a header, and the empty string has none.
    std::vector<std::string> bad = {good.substr(0, 19), ""};
    for (std::size_t tagByte : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15}) {
        std::string wrong = good;
        // XOR with 0x20 flips an ASCII letter's case, e.g. 'T' (0x54) becomes 't' (0x74), so each
        // tag byte is wrong by one bit.
        wrong[tagByte] = static_cast<char>(wrong[tagByte] ^ 0x20);  // the same letter in the other case
        bad.push_back(wrong);
    }
    for (const auto& bytes : bad) {
        EXPECT_EQ(LoadBytes(bytes), 0);
        EXPECT_EQ(getType(info), 7);
        EXPECT_EQ(getSerial(info), 4321);
    }
    // A missing file, a folder and a null path all fail without touching the record's 7 and 4321.
    EXPECT_EQ(load(info, dir.file("missing.nav").c_str()), 0);
    EXPECT_EQ(load(info, dir.file("").c_str()), 0);  // a folder
    EXPECT_EQ(load(info, nullptr), 0);
    EXPECT_EQ(getType(info), 7);
}

TEST_F(DeviceInfoTest, HostileFilesAreRefusedAtOnce) {
    TempDir outside;
    for (const auto& [name, kind] : kHostileKinds) {
        SCOPED_TRACE(name);
        PlantHostile(dir.file("TAVRI.nav"), kind, outside.file("TAVRI.nav"), InfoFile(12345, 3));
        EXPECT_EQ(load(info, dir.file("TAVRI.nav").c_str()), 0);
        // No load succeeded on this fresh record, so these zeros are the values create gives it.
        EXPECT_EQ(getType(info), 0);
        EXPECT_EQ(getSerial(info), 0);
    }
    fs::remove(dir.file("TAVRI.nav"));
    // Up to a mebibyte is still a device info file.
    EXPECT_EQ(LoadBytes(InfoFile(12345, 3, std::string((1 << 20) - 20, 'x'))), 1);
    EXPECT_EQ(LoadBytes(InfoFile(54321, 3, std::string((1 << 20) - 19, 'x'))), 0);
    EXPECT_EQ(getSerial(info), 12345);
}

TEST_F(DeviceInfoTest, SavesTheHeaderAndTheBytesThatFollowedIt) {
    setType(info, 7);
    setSerial(info, 4321);
    // With nothing loaded, save writes only the 20-byte header.
    ASSERT_EQ(save(info, dir.file("new.nav").c_str()), 1);
    EXPECT_EQ(ReadBytes(dir.file("new.nav")), InfoFile(4321, 7));

    // The explicit length keeps the embedded NUL byte in the string.
    const std::string rest("\x01\x00trailing\xFF", 11);
    ASSERT_EQ(LoadBytes(InfoFile(12345, 3, rest)), 1);
    setSerial(info, 777);
    ASSERT_EQ(save(info, dir.file("new.nav").c_str()), 1);  // replaces the longer content
    EXPECT_EQ(ReadBytes(dir.file("new.nav")), InfoFile(777, 3, rest));
}

TEST_F(DeviceInfoTest, RefusesToSaveAnUnknownTypeOrWhereWritingFails) {
    // Type 11 is outside 1 to 10, so save refuses; no file is created and an existing one keeps
    // its bytes.
    setType(info, 11);
    EXPECT_EQ(save(info, dir.file("new.nav").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir.file("new.nav")));
    WriteBytes(dir.file("kept.nav"), InfoFile(1, 2));
    EXPECT_EQ(save(info, dir.file("kept.nav").c_str()), 0);
    EXPECT_EQ(ReadBytes(dir.file("kept.nav")), InfoFile(1, 2));

    setType(info, 3);
    EXPECT_EQ(save(info, dir.file("no/such/folder.nav").c_str()), 0);
    EXPECT_EQ(save(info, nullptr), 0);
}

// The file is replaced whole by a rename, and only a regular file is replaced: a FIFO
// does not block the save, a link is not written through, a device stays as it is.
TEST_F(DeviceInfoTest, SaveReplacesOnlyARegularFileAndLeavesNoTemporaryFile) {
    // Lists the folder's names sorted, to show that a save leaves no temporary file beside
    // TAVRI.nav.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.file("")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    setType(info, 4);
    WriteBytes(dir.file("TAVRI.nav"), InfoFile(1, 2, "old tail"));
    ASSERT_EQ(save(info, dir.file("TAVRI.nav").c_str()), 1);
    // The serial is 0 from create, and the file's old tail is dropped because the record loaded
    // nothing.
    EXPECT_EQ(ReadBytes(dir.file("TAVRI.nav")), InfoFile(0, 4));
    EXPECT_EQ(entries(), std::vector<std::string>{"TAVRI.nav"});

    TempDir outside;
    WriteBytes(outside.file("target.nav"), "outside");
    fs::remove(dir.file("TAVRI.nav"));
    fs::create_symlink(outside.file("target.nav"), dir.file("TAVRI.nav"));
    // A symlink is refused: the target keeps "outside" and the link itself stays.
    EXPECT_EQ(save(info, dir.file("TAVRI.nav").c_str()), 0);
    EXPECT_EQ(ReadBytes(outside.file("target.nav")), "outside");
    EXPECT_TRUE(fs::is_symlink(dir.file("TAVRI.nav")));

    fs::remove(dir.file("TAVRI.nav"));
    ASSERT_EQ(::mkfifo(dir.file("TAVRI.nav").c_str(), 0600), 0);
    // Save returns 0 on a FIFO instead of waiting for a reader.
    EXPECT_EQ(save(info, dir.file("TAVRI.nav").c_str()), 0);
    EXPECT_TRUE(fs::is_fifo(dir.file("TAVRI.nav")));

    fs::remove(dir.file("TAVRI.nav"));
    fs::create_directory(dir.file("TAVRI.nav"));
    EXPECT_EQ(save(info, dir.file("TAVRI.nav").c_str()), 0);
    EXPECT_EQ(entries(), std::vector<std::string>{"TAVRI.nav"});
    // Writing to /dev/full fails, so save returns 0.
    EXPECT_EQ(save(info, "/dev/full"), 0);
}

TEST_F(DeviceInfoTest, NullHandlesAnswerAtOnce) {
    EXPECT_EQ(load(nullptr, dir.file("TAVRI.nav").c_str()), 0);
    EXPECT_EQ(save(nullptr, dir.file("TAVRI.nav").c_str()), 0);
    EXPECT_EQ(getType(nullptr), 0);
    EXPECT_EQ(getSerial(nullptr), 0);
    setType(nullptr, 3);
    setSerial(nullptr, 3);
    destroy(nullptr);
    // No call with a null handle creates the file.
    EXPECT_FALSE(fs::exists(dir.file("TAVRI.nav")));
}

TEST_F(DeviceInfoTest, FixedPathEntryPointsLoadTheDesktopVolume) {
    auto check = UPDATER_FUNCTION(library, testTavriInfo);
    // Both entry points read a fixed path, so they are checked against a direct load of it and the
    // test passes whether or not that volume exists.
    auto entry = library.Find<int (*)()>("main");
    // Only a Tavri volume mounted at that desktop's usual place loads.
    const bool loaded = load(info, "/Volumes/TFAT/TAVRI.nav") == 1;
    EXPECT_EQ(check(), loaded);
    EXPECT_EQ(entry(), loaded ? 0 : 1);
}

// Random mutations of a real file: the load succeeds exactly when the tags survived, the
// file still holds a header and its type is known.
TEST_F(DeviceInfoTest, SurvivesRandomlyMutatedFiles) {
    // A fixed seed makes the 600 rounds the same on every run.
    std::mt19937 random(7);
    const std::string original = InfoFile(12345, 3, std::string(40, 'x'));
    for (int round = 0; round < 600; ++round) {
        std::string bytes = original;
        for (int edit = 0, edits = 1 + static_cast<int>(random() % 3); edit < edits; ++edit) {
            // Edits hit the 20-byte header and 4 bytes of tail; three in four write a value 0 to
            // 11, so a changed type byte often stays near the 1 to 10 range.
            bytes[random() % 24] = static_cast<char>(random() % 4 == 0 ? random() : random() % 12);
        }
        // One round in four truncates to a length below the current size, possibly zero.
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size());
        const bool tagsKept =
            bytes.size() >= 20 && bytes.compare(0, 8, "TAVRSERN") == 0 && bytes.compare(12, 4, "VERS") == 0;
        // Decodes the type little-endian, the inverse of Int32.
        const int type = tagsKept ? static_cast<unsigned char>(bytes[16]) | static_cast<unsigned char>(bytes[17]) << 8 |
                                        static_cast<unsigned char>(bytes[18]) << 16 |
                                        static_cast<unsigned char>(bytes[19]) << 24
                                  : 0;
        // The load should succeed only with both tags intact, a full header and a type from 1 to
        // 10.
        EXPECT_EQ(LoadBytes(bytes), tagsKept && type >= 1 && type <= 10 ? 1 : 0);
    }
}

}  // namespace
