/*
 * Checks DrovoInfo::load. It reads bootloader and application versions from an info text and, when
 * given a settings path, a serial from an XML settings file. load returns true only when both
 * versions were read. A missing or empty info text gives false and the settings are never opened.
 * Damaged, non-UTF-8 or hostile files raise, and values read before the failure stay set. Other
 * cases cover line endings, case sensitivity, which line decides, CDATA and text inside nested
 * elements, and a limit on element nesting.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "devices/volume_files.h"
#include "utils/drovo_info.h"

using quenmar::DrovoInfo;

namespace {

// loaded is the value load must return, and the two optionals are the versions expected
// afterwards.
struct VersionCase {
    const char* info;
    std::optional<double> bootloader;
    std::optional<double> application;
    bool loaded;
};

TEST(DrovoInfo, ReadsVersionsFromInfoText) {
    // \r\n line endings read like \n. A version with a second dot gives none, and so do keywords
    // in lower case. One line naming both Bootloader and Application sets both versions.
    const VersionCase cases[] = {
        {"Bootloader v1.05\nApplication v2.31\n", 1.05, 2.31, true},
        {"Bootloader v1.05\r\nApplication v2.31\r\n", 1.05, 2.31, true},
        {"Bootloader v1.05\n", 1.05, std::nullopt, false},
        {"Bootloader v1.05\nApplication v2.3.1\n", 1.05, std::nullopt, false},
        // The last matching line decides, even without a readable version.
        {"Bootloader v1.05\nApplication v2.31\nBootloader vX\n", std::nullopt, 2.31, false},
        // The first "v" is the one of "version".
        {"Bootloader v1.05\nApplication version v2.0\n", 1.05, std::nullopt, false},
        {"Bootloader and Application v3.5\n", 3.5, 3.5, true},
        {"bootloader v1.0\napplication v2.0\n", std::nullopt, std::nullopt, false},
        {"garbage\n\n", std::nullopt, std::nullopt, false},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.info);
        QTemporaryDir volume;
        volume_files::writeDrovoInfo(volume.path(), c.info);
        DrovoInfo info;
        EXPECT_EQ(info.load(volume.filePath("info.txt")), c.loaded);
        EXPECT_EQ(info.bootloaderVersion, c.bootloader);
        EXPECT_EQ(info.applicationVersion, c.application);
        // No settings path is passed here, so the serial stays absent.
        EXPECT_EQ(info.serial, std::nullopt);
    }
}

TEST(DrovoInfo, MissingOrEmptyInfoTextIsFalseAndSettingsAreNotRead) {
    QTemporaryDir volume;
    // A settings file that would raise if it were read.
    volume_files::write(volume.path(), "drq1.xml", "<broken");
    DrovoInfo info;
    EXPECT_FALSE(info.load(volume.filePath("info.txt"), volume.filePath("drq1.xml")));
    // An empty info text is false just like a missing one, and the broken settings are again not
    // read.
    volume_files::write(volume.path(), "info.txt", "");
    EXPECT_FALSE(info.load(volume.filePath("info.txt"), volume.filePath("drq1.xml")));
}

struct SerialCase {
    QByteArray settings;
    std::optional<qint64> serial;
};

TEST(DrovoInfo, ReadsSerialFromSettingsFile) {
    // The serial text is trimmed and must be decimal, so 12a and 0x10 give none, while CDATA
    // counts as text. The first drovo1 in document order wins even when it is nested deeper. Text
    // inside a child of serial is joined with serial's own text in order, so <x>4</x>2 gives 42. A
    // second serial is ignored. An empty file gives no serial and raises nothing.
    const SerialCase cases[] = {
        {volume_files::drovoSettings("123456"), 123456},
        {volume_files::drovoSettings(" 123456 "), 123456},
        {volume_files::drovoSettings("12a"), std::nullopt},
        {volume_files::drovoSettings("0x10"), std::nullopt},
        {volume_files::drovoSettings("<![CDATA[77]]>"), 77},
        {"<a><b><drovo1><serial>1</serial></drovo1></b><drovo1><serial>2</serial></drovo1></a>", 1},
        {"<drovo1><other/><serial><x>4</x>2</serial><serial>9</serial></drovo1>", 42},
        {"", std::nullopt},
    };
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(c.settings.toStdString());
        QTemporaryDir volume;
        volume_files::writeDrovoInfo(volume.path());
        volume_files::write(volume.path(), "drq_settings.xml", c.settings);
        DrovoInfo info;
        // load is true in every case, because both versions come from the info text; a serial that
        // does not read just stays absent.
        EXPECT_TRUE(info.load(volume.filePath("info.txt"), volume.filePath("drq_settings.xml")));
        EXPECT_EQ(info.serial, c.serial);
    }
}

TEST(DrovoInfo, AbsentSettingsFileLeavesSerialAbsent) {
    QTemporaryDir volume;
    volume_files::writeDrovoInfo(volume.path());
    // An empty path and a path to a missing file both leave the settings unread.
    for (const QString& settings : {QString(), volume.filePath("drq_missing.xml")}) {
        DrovoInfo info;
        EXPECT_TRUE(info.load(volume.filePath("info.txt"), settings));
        EXPECT_EQ(info.serial, std::nullopt);
    }
}

TEST(DrovoInfo, DamagedFilesRaiseAndKeepWhatWasRead) {
    // Each of these raises: a file that is not closed, one with no drovo1, one whose drovo1 has no
    // serial element, and bytes that are not UTF-8.
    const QByteArray damagedSettings[] = {
        "<settings><drovo1><serial>1</serial></drovo1>",  // not closed
        "<settings><serial>1</serial></settings>",        // no drovo1
        "<settings><drovo1><serail>1</serail></drovo1></settings>",
        "\xff\xfe<settings/>",  // not UTF-8
    };
    for (const QByteArray& settings : damagedSettings) {
        SCOPED_TRACE(settings.toStdString());
        QTemporaryDir volume;
        volume_files::writeDrovoInfo(volume.path());
        volume_files::write(volume.path(), "drq.xml", settings);
        DrovoInfo info;
        EXPECT_ANY_THROW(info.load(volume.filePath("info.txt"), volume.filePath("drq.xml")));
        // The versions were read before the settings raised, and they stay set.
        EXPECT_EQ(info.applicationVersion, 2.31);
    }
    QTemporaryDir volume;
    // Info text with bytes that are not UTF-8 raises as well.
    volume_files::writeDrovoInfo(volume.path(), "Bootloader v1.0\nApplication \xc3\x28v2.0\n");
    DrovoInfo info;
    EXPECT_ANY_THROW(info.load(volume.filePath("info.txt")));
}

TEST(DrovoInfo, HostileFilesAreUnreadable) {
    // Each hostile kind is planted in place of a file. Loading must raise and set nothing, first
    // for the info text, then for the settings behind a readable info text.
    for (const auto& [name, kind] : volume_files::hostileKinds) {
        SCOPED_TRACE(name);
        volume_files::HostileVolume volume;
        volume.plant("info.txt", kind, "Bootloader v1.05\nApplication v2.31\n");
        DrovoInfo versions;
        EXPECT_ANY_THROW(versions.load(volume.filePath("info.txt")));
        EXPECT_EQ(versions.applicationVersion, std::nullopt);

        // The hostile info text is removed so that a plain one can be written in its place.
        QFile::remove(volume.filePath("info.txt"));
        volume_files::writeDrovoInfo(volume.path());
        volume.plant("drq.xml", kind, volume_files::drovoSettings("42"));
        DrovoInfo settings;
        EXPECT_ANY_THROW(settings.load(volume.filePath("info.txt"), volume.filePath("drq.xml")));
        EXPECT_EQ(settings.serial, std::nullopt);
    }
}

// Read without recursion and refused past a nesting no device writes, before the
// nesting costs stack or memory.
TEST(DrovoInfo, NestingIsReadUpToALimitAndDeeperSettingsAreMalformed) {
    // Wraps the serial's text in depth <a> elements, inside settings, drovo1 and serial. With 253
    // the deepest level is 256, which is accepted; 254, which reaches 257, is refused.
    const auto nested = [](int depth) {
        return "<settings><drovo1><serial>" + QByteArray("<a>").repeated(depth) + "42" +
               QByteArray("</a>").repeated(depth) + "</serial></drovo1></settings>";
    };
    QTemporaryDir volume;
    volume_files::writeDrovoInfo(volume.path());
    volume_files::write(volume.path(), "drq.xml", nested(253));
    DrovoInfo info;
    EXPECT_TRUE(info.load(volume.filePath("info.txt"), volume.filePath("drq.xml")));
    EXPECT_EQ(info.serial, 42);

    // 200000 levels must be refused just as 254 is, without the nesting first using up stack or
    // memory.
    for (const int depth : {254, 200000}) {
        SCOPED_TRACE(depth);
        volume_files::write(volume.path(), "drq.xml", nested(depth));
        DrovoInfo deep;
        EXPECT_ANY_THROW(deep.load(volume.filePath("info.txt"), volume.filePath("drq.xml")));
        EXPECT_EQ(deep.serial, std::nullopt);
    }
}

}  // namespace
