/*
 * Tests the volume maker, which writes the storage folder of a simulated device, and the simulator
 * program's make-volume and serve commands. Small helpers read a file whole, take a little-endian
 * int32 from bytes, list a folder's names sorted, and run a shell command capturing its exit
 * status and merged output. The volume tests check each device family's layout, the identity files
 * and the flight count. One test compares made volumes with the files the running simulator
 * serves. The command tests run QUENMAR_SIM_PROGRAM and expect status 2 for bad command lines.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sim/device_identity.h"
#include "sim/device_model.h"
#include "sim/maker_paths.h"
#include "sim/volume_maker.h"
#include "support/simulator_test.h"

using namespace quenmar::sim;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Little-endian: the byte at offset is least significant. For example, bytes E1 10 00 00 give
// 0x10E1, which is 4321.
std::int32_t int32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    // A missing folder yields an empty list instead of an exception, so size checks fail as plain
    // mismatches.
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// Runs a command and returns its exit status and what it printed.
std::pair<int, std::string> run(const std::string& command) {
    // 2>&1 folds stderr into the captured output; if popen fails, the status becomes -1.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pipe ? pclose(pipe) : -1;
    // The exit code when the command exited normally, otherwise -1, for example when it was killed
    // by a signal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

VolumeOptions volumeOf(const std::string& model, int serial) {
    VolumeOptions options;
    options.model = model;
    options.serial = serial;
    return options;
}

}  // namespace

// Each model gets its own subfolder with serial 4321. The checks cover that family's description
// files, the identity files and the default of two flights.
TEST(VolumeMaker, EveryModelGetsItsDescriptionFilesIdentityAndFlights) {
    TemporaryFolder folder;
    for (const DeviceModel& model : DeviceModel::all()) {
        SCOPED_TRACE(std::string(model.key));
        const fs::path root = folder.path() / std::string(model.key);
        VolumeMaker().make(volumeOf(std::string(model.key), 4321), root);

        switch (model.family) {
        case DeviceFamily::Tavri: {
            const std::string nav = readFile(root / "TAVRI.nav");
            // The layout is an 8-byte tag, the serial as int32 at 8, "VERS" at 12 and the model
            // code as int32 at 16, so at least 20 bytes are needed.
            ASSERT_GE(nav.size(), 20u);
            EXPECT_EQ(nav.substr(0, 8), "TAVRSERN");
            EXPECT_EQ(int32At(nav, 8), 4321);
            EXPECT_EQ(nav.substr(12, 4), "VERS");
            EXPECT_EQ(int32At(nav, 16), model.code);
            // "MZ" is the start of a Windows executable.
            EXPECT_EQ(readFile(root / "2577" / "mKivara.exe").substr(0, 2), "MZ");
            break;
        }
        case DeviceFamily::Drovo: {
            EXPECT_NE(readFile(root / "info.txt").find("Application v2.31"), std::string::npos);
            pugi::xml_document settings;
            ASSERT_TRUE(settings.load_file((root / "drqconfig.xml").c_str()));
            // The serial is stored as XML text under drovo1, hence the string compare.
            EXPECT_STREQ(settings.select_node("//drovo1/serial").node().child_value(), "4321");
            EXPECT_FALSE(fs::exists(root / "TAVRI.nav"));
            break;
        }
        case DeviceFamily::Quadrel: {
            const auto info = nlohmann::json::parse(readFile(root / "system" / "deviceInfo.fcf"));
            EXPECT_EQ(info.at("Firmware version"), "1.2.3");
            EXPECT_EQ(info.at("Serial number"), 4321);
            break;
        }
        }
        const std::string key = DeviceIdentity::keyFor(model.key, 4321);
        // The key file ends with a newline; the credential file holds exactly what credentialFor
        // returns.
        EXPECT_EQ(readFile(root / ".kivara" / "device_key.txt"), key + "\n");
        EXPECT_EQ(readFile(root / ".kivara" / "device.cred"), DeviceIdentity::credentialFor(key));
        // Drovo volumes use a lower-case "flights" folder, the other families "Flights".
        EXPECT_EQ(namesIn(root / (model.family == DeviceFamily::Drovo ? "flights" : "Flights")).size(), 2u);
    }
    EXPECT_EQ(DeviceModel::all().size(), 11u);
    // Distinct keys must give distinct credentials.
    EXPECT_NE(DeviceIdentity::credentialFor("a"), DeviceIdentity::credentialFor("b"));
}

TEST(VolumeMaker, TavriApplicationCarriesItsVersionResource) {
    // command -v exits non-zero when the tool is not on the path, and the test is then skipped.
    const auto [found, where] = run("command -v i686-w64-mingw32-windres");
    if (found != 0)
        GTEST_SKIP() << "i686-w64-mingw32-windres is not installed";
    TemporaryFolder folder;
    VolumeOptions options = volumeOf("tavriC", 7);
    options.version = "8.03.2";
    VolumeMaker().make(options, folder.path());
    const auto [status, resource] =
        run("i686-w64-mingw32-windres -O rc -i '" + (folder.path() / "2577" / "mKivara.exe").string() + "'");
    ASSERT_EQ(status, 0) << resource;
    EXPECT_NE(resource.find("BLOCK \"040904B0\""), std::string::npos) << resource;
    EXPECT_NE(resource.find("VALUE \"ProductVersion\", \"8.03.2\""), std::string::npos) << resource;
    EXPECT_NE(resource.find("VALUE \"InternalName\", \"mKivara X\""), std::string::npos) << resource;
    EXPECT_NE(resource.find("VALUE \"Translation\", 0x409, 1200"), std::string::npos) << resource;
}

TEST_F(SimulatorTest, VolumeOptionsMatchWhatTheSimulatorServes) {
    // The first 32 characters of the served airport digest, which a current volume must hold in
    // airports.hash.
    const std::string digest = http.get(url("cache", MakerPaths::airportDigest)).body.substr(0, 32);
    const std::string installer = http.get(url("download", MakerPaths::quadrelFirmware)).body;
    const fs::path airports = "Airfields and Airspace";

    VolumeOptions current = volumeOf("tavriB", 1);
    current.airports = VolumeOptions::Airports::Current;
    current.airspaces = VolumeOptions::Airspaces::Current;
    VolumeMaker().make(current, folder.path() / "current");
    EXPECT_EQ(readFile(folder.path() / "current" / airports / "airports.hash"), digest);
    const auto airspaces = namesIn(folder.path() / "current" / airports / "Kivara Cloud");
    EXPECT_EQ(airspaces, (std::vector<std::string>{"alps_2021-06-01.cub", "france_2021-04-20.cub",
                                                   "germany_2021-05-15.cub", "switzerland_2021-02-10.cub"}));
    EXPECT_EQ(readFile(folder.path() / "current" / airports / "Kivara Cloud" / "alps_2021-06-01.cub"),
              http.get(url("cache", "/airspace/alps_2021-06-01.cub")).body);

    // An airspace file of a chosen size, served and held by a current volume in place of the made one.
    sim.state().updateContent(
        [](MakerContent& content) { content.airspaceFiles["alps_2021-06-01.cub"].size = 100000; });
    const std::string sized = http.get(url("cache", "/airspace/alps_2021-06-01.cub")).body;
    EXPECT_EQ(sized.size(), 100000u);
    VolumeMaker(*sim.state().content()).make(current, folder.path() / "sized");
    EXPECT_TRUE(readFile(folder.path() / "sized" / airports / "Kivara Cloud" / "alps_2021-06-01.cub") == sized);

    // Old data gives a different airports.hash and puts two older airspace files in a top-level
    // "airspaces" folder.
    VolumeOptions old = volumeOf("drovo", 2);
    old.airports = VolumeOptions::Airports::Old;
    old.airspaces = VolumeOptions::Airspaces::Old;
    VolumeMaker().make(old, folder.path() / "old");
    EXPECT_NE(readFile(folder.path() / "old" / airports / "airports.hash"), digest);
    EXPECT_EQ(namesIn(folder.path() / "old" / "airspaces"),
              (std::vector<std::string>{"alps_2020-01-01.cub", "europe_2020-01-01.cub"}));

    // Legacy airports leave only airports.zip; a Partial installer is the first half of the served
    // firmware.
    VolumeOptions legacy = volumeOf("quadrel", 3);
    legacy.airports = VolumeOptions::Airports::Legacy;
    legacy.installer = VolumeOptions::Installer::Partial;
    VolumeMaker().make(legacy, folder.path() / "legacy");
    EXPECT_EQ(namesIn(folder.path() / "legacy" / airports), std::vector<std::string>{"airports.zip"});
    EXPECT_EQ(readFile(folder.path() / "legacy" / "update" / "QuadrelRig.upg"),
              installer.substr(0, installer.size() / 2));

    legacy.installer = VolumeOptions::Installer::Complete;
    // The same folder is made again, so the update file must be overwritten with the whole
    // installer.
    VolumeMaker().make(legacy, folder.path() / "legacy");
    EXPECT_EQ(readFile(folder.path() / "legacy" / "update" / "QuadrelRig.upg"), installer);
}

TEST(VolumeCommand, MakesAVolumeAndRefusesABadCommandLine) {
    TemporaryFolder folder;
    const std::string program = QUENMAR_SIM_PROGRAM;
    const std::string volume = (folder.path() / "TAVRI").string();
    const auto [status, output] =
        run(program + " make-volume --model tavriE --serial 55 --flights 3 --installer partial '" + volume + "'");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(int32At(readFile(fs::path(volume) / "TAVRI.nav"), 16), 5);
    EXPECT_EQ(namesIn(fs::path(volume) / "Flights").size(), 3u);
    EXPECT_EQ(readFile(fs::path(volume) / "UpdateTavri.exe").size(), 20000u);

    // An unknown model, a missing serial, a negative serial, an unknown airports value and a
    // missing target folder must each exit with status 2.
    for (const std::string arguments : {"--model tavriZ --serial 1 x", "--model drovo x", "--model drovo --serial -4 x",
                                        "--model drovo --serial 1 --airports fresh x", "--model drovo --serial 1"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(run(program + " make-volume " + arguments).first, 2);
    }
}

TEST(ServeCommand, RefusesPortsWithoutRoomAndAnUnusableAuthority) {
    TemporaryFolder folder;
    const std::string program = QUENMAR_SIM_PROGRAM;
    const std::string state = " '" + (folder.path() / "state").string() + "'";
    // Zero, negative, 65530, trailing characters and empty must each exit with status 2.
    for (const std::string port : {"0", "-5", "65530", "80x", ""}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(run(program + " serve --port '" + port + "'" + state).first, 2);
    }
    const fs::path authority = folder.path() / "authority.pem";
    // A file that is not a certificate must give status 1 and a message naming the authority.
    std::ofstream(authority) << "not a certificate";
    const auto [status, output] = run(program + " serve --authority '" + authority.string() + "'" + state);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("authority"), std::string::npos) << output;
}
