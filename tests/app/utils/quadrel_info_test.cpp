/*
 * Tests for QuadrelInfo::load on a volume's system/deviceInfo.fcf JSON document. Load returns true
 * only when both a firmware version and a serial were read. It returns false when the file is
 * missing or a field is absent or unusable, and throws for malformed, mistyped, hostile or
 * non-UTF-8 files. Fields read before a failure stay set.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "devices/volume_files.h"
#include "utils/quadrel_info.h"

using quenmar::QuadrelInfo;

namespace {

// One document and what load should leave behind: the parsed firmware, the serial and the return
// value.
struct Case {
    QByteArray json;
    std::optional<double> firmware;
    std::optional<qint64> serial;
    bool loaded;
};

TEST(QuadrelInfo, ReadsFirmwareVersionAndSerial) {
    // The firmware string "1.2.3" reads as 1.23 and "2.5" as 2.5. A non-numeric string or a null
    // serial leaves that field unset, and either gap makes load return false rather than throw.
    const Case cases[] = {
        {volume_files::quadrelJson("\"1.2.3\"", "4711"), 1.23, 4711, true},
        {volume_files::quadrelJson("\"2.5\"", "4711"), 2.5, 4711, true},
        {volume_files::quadrelJson("\"abc\"", "4711"), std::nullopt, 4711, false},
        {volume_files::quadrelJson("\"1.0\"", "null"), 1.0, std::nullopt, false},
        {R"({"Firmware version": "3"})", 3.0, std::nullopt, false},
        {"", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        QTemporaryDir volume;
        volume_files::writeQuadrel(volume.path(), c.json);
        QuadrelInfo info;
        EXPECT_EQ(info.load(volume.filePath("system/deviceInfo.fcf")), c.loaded);
        EXPECT_EQ(info.firmwareVersion, c.firmware);
        EXPECT_EQ(info.serial, c.serial);
    }
}

TEST(QuadrelInfo, MissingFileIsFalse) {
    QTemporaryDir volume;
    QuadrelInfo info;
    // No file is written, so the path does not exist: load gives false, not an exception.
    EXPECT_FALSE(info.load(volume.filePath("system/deviceInfo.fcf")));
}

TEST(QuadrelInfo, DamagedFileRaises) {
    const QByteArray damaged[] = {
        "{\"Firmware version\": \"1.0\",",                       // malformed JSON
        "[1, 2]",                                                // not an object
        R"({"Serial number": 4711})",                            // no firmware version
        R"({"Firmware version": null, "Serial number": 4711})",  //
        R"({"Firmware version": 1.5, "Serial number": 4711})",   // a number, not a string
        volume_files::quadrelJson("\"1.0\"", "\"4711\""),        // serial as a string
        volume_files::quadrelJson("\"1.0\"", "4711.0"),          // serial with a fraction
        volume_files::quadrelJson("\"1.0\"", "18446744073709551615"),
        "\xef\xbb\xbf{\"Firmware version\": \"\xff\"}",  // not UTF-8
    };
    // Each document here must make load throw rather than return false.
    for (const QByteArray& json : damaged) {
        SCOPED_TRACE(json.toStdString());
        QTemporaryDir volume;
        volume_files::writeQuadrel(volume.path(), json);
        QuadrelInfo info;
        EXPECT_ANY_THROW(info.load(volume.filePath("system/deviceInfo.fcf")));
    }
}

TEST(QuadrelInfo, HostileFilesAreUnreadable) {
    // Each hostile kind is planted in place of an intact document; load must throw and leave the
    // serial unset.
    for (const auto& [name, kind] : volume_files::hostileKinds) {
        SCOPED_TRACE(name);
        volume_files::HostileVolume volume;
        volume.plant("system/deviceInfo.fcf", kind, volume_files::quadrelJson("\"1.2.3\"", "4711"));
        QuadrelInfo info;
        EXPECT_ANY_THROW(info.load(volume.filePath("system/deviceInfo.fcf")));
        EXPECT_EQ(info.serial, std::nullopt);
    }
    // Nesting is no risk to the JSON reader; the document is simply no object.
    QTemporaryDir volume;
    // 200000 levels of arrays: the reader copes, and the result is an array, not an object, so
    // load throws.
    volume_files::writeQuadrel(volume.path(), QByteArray(200000, '[') + QByteArray(200000, ']'));
    QuadrelInfo info;
    EXPECT_ANY_THROW(info.load(volume.filePath("system/deviceInfo.fcf")));
}

TEST(QuadrelInfo, FirmwareReadBeforeABadSerialIsKept) {
    QTemporaryDir volume;
    volume_files::writeQuadrel(volume.path(), volume_files::quadrelJson("\"1.2.3\"", "true"));
    QuadrelInfo info;
    EXPECT_ANY_THROW(info.load(volume.filePath("system/deviceInfo.fcf")));
    // The firmware was read before the boolean serial made load throw, and the throw does not
    // clear it.
    EXPECT_EQ(info.firmwareVersion, 1.23);
}

}  // namespace
