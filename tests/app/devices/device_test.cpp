/*
 * Checks how Device::fromDrive recognises a volume and what a Device holds. The fixture writes
 * description files into a fresh temporary volume and asks three detectors in turn: a
 * TavriDetector fed by a fake info reader, then DrovoDetector, then QuadrelDetector. The first
 * detector to recognise the volume ends the search, and captured log lines show which detectors
 * were asked. Other tests cover the DeviceType table, identity by root path, updateability, the
 * key and credential read from the volume, and how an update's progress reaches onChange.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "devices/volume_files.h"
#include "support/log_capture.h"
#include "updater/detectors/drovo_detector.h"
#include "updater/detectors/quadrel_detector.h"
#include "updater/detectors/tavri_detector.h"
#include "updater/devices/device.h"
#include "updater/updaters/device_update.h"
#include "updater/updaters/updater.h"

using namespace quenmar;
using testing_support::LogCapture;

namespace {

// A Tavri device info record played by the test: the volume paths it "finds" a
// record at, with their type and serial.
class FakeTavriInfo : public TavriInfoInterface {
public:
    // Keyed by the full path the detector loads; a path with no entry makes load fail as it would
    // for an absent file.
    std::map<QString, std::pair<int, int>> records;  // path -> (type, serial)

    // Copies the matching record into the fields that type() and serial() report; an unknown path
    // leaves those fields as they were.
    bool load(const QString& path) override {
        const auto found = records.find(path);
        if (found == records.end())
            return false;
        type_ = found->second.first;
        serial_ = found->second.second;
        return true;
    }
    bool save(const QString&) override { return false; }
    int type() const override { return type_; }
    void setType(int type) override { type_ = type; }
    int serial() const override { return serial_; }
    void setSerial(int serial) override { serial_ = serial; }

private:
    int type_ = 0;
    int serial_ = 0;
};

class DeviceIdentification : public ::testing::Test {
protected:
    std::shared_ptr<FakeTavriInfo> tavriInfo = std::make_shared<FakeTavriInfo>();
    // fromDrive asks the detectors in this order, and the fall-through tests below depend on it.
    std::vector<std::shared_ptr<DeviceDetector>> detectors{std::make_shared<TavriDetector>(tavriInfo),
                                                           std::make_shared<DrovoDetector>(),
                                                           std::make_shared<QuadrelDetector>()};
    QTemporaryDir volume;
    LogCapture log;

    // Only the fake learns of the record and no TAVRI.nav is written, so the first test shows the
    // detector goes by load's answer.
    void tavriRecord(int type, int serial) { tavriInfo->records[volume.filePath("TAVRI.nav")] = {type, serial}; }
    std::shared_ptr<Device> identify() { return Device::fromDrive(volume.path(), detectors); }
    // A detector that is tried logs this line with its class name, so a missing line means it was
    // never asked.
    bool asked(const QString& detectorTag) const {
        return log.contains(QStringLiteral("📱 Detecting with %1 ...").arg(detectorTag));
    }
};

// Code 10 selects tavriJ, and exactly three log lines appear, so Drovo and Quadrel were never
// tried.
TEST_F(DeviceIdentification, TavriCodeFromInfoFileWithLogLines) {
    tavriRecord(10, 4321);
    const auto device = identify();
    ASSERT_TRUE(device);
    EXPECT_EQ(&device->type, &DeviceType::tavriJ);
    EXPECT_EQ(&device->type.sport, &Sport::paragliding);
    EXPECT_EQ(device->rootPath, volume.path());
    EXPECT_EQ(device->serialNumber, "4321");
    EXPECT_EQ(log.lines,
              QStringList({"📱 Detecting device from " + volume.path() + " ...", "📱 Detecting with TavriDetector ...",
                           "📱 Drive " + volume.path() + " identified as Tavri J with serial 4321"}));
}

// Code 12 is not in the type table, so the Tavri detector declines despite its record, and Drovo
// reads the serial from the root drq.xml.
TEST_F(DeviceIdentification, UnknownTavriCodeFallsThroughToDrovo) {
    tavriRecord(12, 99);
    volume_files::writeDrovoInfo(volume.path());
    volume_files::write(volume.path(), "drq.xml", volume_files::drovoSettings("777"));
    const auto device = identify();
    ASSERT_TRUE(device);
    EXPECT_EQ(&device->type, &DeviceType::drovo);
    EXPECT_EQ(device->serialNumber, "777");
}

TEST_F(DeviceIdentification, KnownTavriWinsAndDrovoIsNotAsked) {
    tavriRecord(5, 1);
    volume_files::writeDrovoInfo(volume.path());
    const auto device = identify();
    ASSERT_TRUE(device);
    EXPECT_EQ(&device->type, &DeviceType::tavriE);
    EXPECT_EQ(&device->type.sport, &Sport::hanggliding);
    EXPECT_FALSE(asked("DrovoDetector"));
}

// None of these files counts: one is in a subfolder, one has an upper-case prefix, one an
// upper-case extension. Drovo is still recognised from info.txt alone, without a serial, and so is
// not updateable.
TEST_F(DeviceIdentification, DrovoWithoutRootSettingsFileHasNoSerial) {
    volume_files::writeDrovoInfo(volume.path());
    volume_files::write(volume.path(), "sub/drq.xml", volume_files::drovoSettings("5"));
    volume_files::write(volume.path(), "DRQ1.xml", volume_files::drovoSettings("6"));
    volume_files::write(volume.path(), "drq2.XML", volume_files::drovoSettings("7"));
    const auto device = identify();
    ASSERT_TRUE(device);
    EXPECT_EQ(&device->type, &DeviceType::drovo);
    EXPECT_EQ(device->serialNumber, std::nullopt);
    EXPECT_FALSE(device->isUpdateable());
    EXPECT_TRUE(log.contains("📱 Drive " + volume.path() + " identified as Drovo with serial null"));
}

// With two matching files the first in the directory listing wins; that order is not fixed, so the
// loop reads the same listing to know which serial to expect.
TEST_F(DeviceIdentification, DrovoTakesTheFirstSettingsFileOfTheListing) {
    volume_files::writeDrovoInfo(volume.path());
    volume_files::write(volume.path(), "drq_a.xml", volume_files::drovoSettings("100"));
    volume_files::write(volume.path(), "drq_b.xml", volume_files::drovoSettings("200"));
    QString first;
    for (const auto& entry : std::filesystem::directory_iterator(volume.path().toStdString())) {
        const QString name = QString::fromStdString(entry.path().filename().string());
        if (name.startsWith("drq")) {
            first = name;
            break;
        }
    }
    const auto device = identify();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->serialNumber, first == "drq_a.xml" ? "100" : "200");
}

// Unparsable XML makes Drovo decline rather than throw, so the search reaches Quadrel, whose
// numeric serial becomes text.
TEST_F(DeviceIdentification, DamagedDrovoFilesMeanNoDrovo) {
    volume_files::writeDrovoInfo(volume.path());
    volume_files::write(volume.path(), "drq.xml", "<settings><drovo1>");
    volume_files::writeQuadrel(volume.path(), volume_files::quadrelJson("\"1.2.3\"", "4711"));
    const auto device = identify();
    ASSERT_TRUE(device);
    EXPECT_EQ(&device->type, &DeviceType::quadrel);
    EXPECT_EQ(device->serialNumber, "4711");
}

// Unlike a damaged Drovo file, this Quadrel file makes identification throw.
TEST_F(DeviceIdentification, DamagedQuadrelFileRaises) {
    volume_files::writeQuadrel(volume.path(), R"({"Serial number": 4711})");
    EXPECT_ANY_THROW(identify());
}

// Every detector is asked, down to the last, before fromDrive returns null.
TEST_F(DeviceIdentification, EmptyVolumeIsNotIdentified) {
    EXPECT_EQ(identify(), nullptr);
    EXPECT_TRUE(asked("QuadrelDetector"));
    EXPECT_EQ(log.lines.last(), "📱 Drive " + volume.path() + " not identified as a known device");
}

TEST(DeviceType, TableOrderAndFamilies) {
    std::vector<int> codes;
    for (const DeviceType* type : DeviceType::values())
        codes.push_back(type->code);
    // values() follows table order, not code order: 5 and 8 come after 10.
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 4, 6, 7, 9, 10, 5, 8, 11}));
    const auto& all = DeviceType::values();
    EXPECT_EQ(DeviceType::tavriModels(), std::vector<const DeviceType*>(all.begin(), all.begin() + 9));
    EXPECT_EQ(SmartEnum::fromJson(QStringLiteral("tavriE"), all), &DeviceType::tavriE);
    EXPECT_EQ(DeviceType::drovo.mockExe, std::nullopt);
    EXPECT_EQ(DeviceType::tavriA.appName, std::nullopt);
}

// Equality and both hashes use rootPath alone: the same path with another type and serial is
// equal, and another path is not.
TEST(Device, IdentityIsTheRootPath) {
    const auto a = Device::create(DeviceType::tavriB, "/media/a", "1");
    const auto sameA = Device::create(DeviceType::quadrel, "/media/a", "2");
    const auto b = Device::create(DeviceType::tavriB, "/media/b", "1");
    EXPECT_EQ(*a, *sameA);
    EXPECT_EQ(std::hash<Device>()(*a), std::hash<Device>()(*sameA));
    EXPECT_EQ(qHash(*a), qHash(*sameA));
    EXPECT_FALSE(*a == *b);
}

// A serial must be present and must not be "0".
TEST(Device, UpdateableOnlyWithANonZeroSerial) {
    EXPECT_TRUE(Device::create(DeviceType::tavriB, "/v", "123")->isUpdateable());
    EXPECT_FALSE(Device::create(DeviceType::tavriB, "/v", "0")->isUpdateable());
    EXPECT_FALSE(Device::create(DeviceType::tavriB, "/v", std::nullopt)->isUpdateable());
}

// Whitespace around the key is trimmed, while the credential is kept byte for byte under its file
// name.
TEST(Device, ReadsCloudKeyAndCredentialFromTheVolume) {
    QTemporaryDir volume;
    volume_files::write(volume.path(), ".kivara/device_key.txt", "  key-123\n");
    // The length is passed because a zero byte leads the data and would otherwise end it.
    const QByteArray credential("\x00\x01secret\xff", 9);
    volume_files::write(volume.path(), ".kivara/device.cred", credential);
    const auto device = Device::create(DeviceType::drovo, volume.path(), "1");
    EXPECT_EQ(device->deviceKey, "key-123");
    ASSERT_TRUE(device->deviceCredential);
    EXPECT_EQ(device->deviceCredential->name, "device.cred");
    EXPECT_EQ(device->deviceCredential->bytes, credential);
}

// Each case leaves both values unset rather than failing the creation: a whitespace-only key with
// an empty credential; a key that is not UTF-8 with a credential one byte over 64 KiB; each
// hostile kind; and a root that does not exist.
TEST(Device, UnusableKeyOrCredentialFilesGiveNone) {
    struct Case {
        const char* name;
        QByteArray key;
        QByteArray credential;
    };
    const Case cases[] = {
        {"empty", " \n", ""},
        {"oversized credential, key not UTF-8", "\xff\xfe", QByteArray(64 * 1024 + 1, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir volume;
        volume_files::write(volume.path(), ".kivara/device_key.txt", c.key);
        volume_files::write(volume.path(), ".kivara/device.cred", c.credential);
        const auto device = Device::create(DeviceType::quadrel, volume.path(), "1");
        EXPECT_EQ(device->deviceKey, std::nullopt);
        EXPECT_EQ(device->deviceCredential, std::nullopt);
    }
    // Link targets hold usable values, so getting nullopt shows the reader does not follow links
    // out of the volume.
    for (const auto& [name, kind] : volume_files::hostileKinds) {
        SCOPED_TRACE(name);
        volume_files::HostileVolume volume;
        volume.plant(".kivara/device_key.txt", kind, "key-1");
        volume.plant(".kivara/device.cred", kind, "secret");
        const auto device = Device::create(DeviceType::quadrel, volume.path(), "1");
        EXPECT_EQ(device->deviceKey, std::nullopt);
        EXPECT_EQ(device->deviceCredential, std::nullopt);
    }
    const auto bare = Device::create(DeviceType::quadrel, "/no/such/volume", "1");
    EXPECT_EQ(bare->deviceKey, std::nullopt);
    EXPECT_EQ(bare->deviceCredential, std::nullopt);
}

// Matched to an updater by tag alone; cancel clears progress.
class TaggedUpdate : public DeviceUpdate {
public:
    explicit TaggedUpdate(QString tag) : tag_(std::move(tag)) {}
    QString tag() const override { return tag_; }
    QCoro::Task<> cancel() override {
        progress.setValue(std::nullopt);
        co_return;
    }

private:
    QString tag_;
};

class TaggedUpdater : public Updater {
public:
    explicit TaggedUpdater(QString tag) : tag_(std::move(tag)) {}
    QString tag() const override { return tag_; }
    QCoro::Task<> refresh() override { co_return; }
    QCoro::Task<> analyse(std::shared_ptr<Device>) override { co_return; }
    QCoro::Task<> runUpdate(std::shared_ptr<Device>, std::function<void()>) override { co_return; }

private:
    QString tag_;
};

// onChange is set after setUpdate and still fires, so the device reads the callback when a change
// happens, not when the update is attached.
TEST(Device, AttachedUpdatesReachTheChangeCallbackReadAtCallTime) {
    const auto device = Device::create(DeviceType::tavriB, "/v", "1");
    const auto update = std::make_shared<TaggedUpdate>("software");
    device->setUpdate(update);  // no callback yet: nothing to fire
    int changes = 0;
    device->onChange = [&] { ++changes; };
    update->progress.setValue(0.5);
    EXPECT_EQ(changes, 1);
    update->progress.setValue(0.5);
    EXPECT_EQ(changes, 1);

    const auto replacement = std::make_shared<TaggedUpdate>("software");
    // An update with the same tag replaces the old one, and the replacement itself counts as a
    // change.
    device->setUpdate(replacement);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(device->updates().size(), 1u);
    EXPECT_EQ(device->getUpdate(TaggedUpdater("software")), replacement);
    EXPECT_EQ(device->getUpdate(TaggedUpdater("airport")), nullptr);
}

// Here onChange is set first, so setUpdate fires it once.
TEST(Device, UpdateOutlivingItsDeviceCallsNothing) {
    auto device = Device::create(DeviceType::tavriB, "/v", "1");
    int changes = 0;
    device->onChange = [&] { ++changes; };
    const auto update = std::make_shared<TaggedUpdate>("airspace");
    device->setUpdate(update);
    // The device is dropped while the update lives on; the later progress change must not reach
    // the device's callback.
    device.reset();
    update->progress.setValue(0.1);
    EXPECT_EQ(changes, 1);
}

}  // namespace
