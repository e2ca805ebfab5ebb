/*
 * Writes a simulated instrument volume into a folder, shaped by VolumeOptions and filled from the
 * MakerContent that the maker holds. make looks up the model, writes the family's own identity
 * file, then calls the shared writers in a fixed order: identity files, airports, airspaces,
 * installer and flights. Each writer returns early when its option is off or does not apply to the
 * family. The content is also what decides the newest airspace names, the served installer bytes
 * and the hash of the current airport archive. Every file goes through writeFile, which creates
 * the missing parent folders and replaces any file already there.
 */
#include "sim/volume_maker.h"

#include <fstream>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sim/airport_archive.h"
#include "sim/airspace_catalog.h"
#include "sim/device_identity.h"
#include "sim/digest.h"
#include "sim/flight_log.h"
#include "sim/maker_paths.h"
#include "sim/pe_image.h"
#include "sim/version_resource.h"

namespace quenmar::sim {

namespace fs = std::filesystem;

namespace {

// Shared by the airport files and by the airspaces of every family other than DeviceFamily::Drovo.
const fs::path airportFolder = "Airfields and Airspace";

// Writes in place, so a failed write can leave a partial file; failure is detected only when the
// stream is flushed.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// Little-endian, with a negative value written as its two's-complement bits: 0x01020304 gives
// bytes 04 03 02 01, and -1 gives ff ff ff ff.
void put32(std::string& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((bits >> shift) & 0xff);
}

// 28 bytes: an 8-byte tag, the serial, "VERS", the model code, "OPTS" and the value 3, each number
// as 4 little-endian bytes; serial 1234 (0x04D2) is stored as D2 04 00 00.
std::string tavriInfo(int code, int serial) {
    std::string bytes = "TAVRSERN";
    put32(bytes, serial);
    bytes += "VERS";
    put32(bytes, code);
    bytes += "OPTS";  // what an instrument keeps after the header stays untouched
    put32(bytes, 3);
    return bytes;
}

std::string defaultVersion(DeviceFamily family) {
    switch (family) {
    case DeviceFamily::Tavri:
        return "8.04.12";
    case DeviceFamily::Drovo:
        return "2.31";
    case DeviceFamily::Quadrel:
        return "1.2.3";
    }
    // Reached only by a value outside the listed enumerators; installerPath below falls back in
    // the same way.
    return "1.0";
}

std::string_view installerPath(DeviceFamily family) {
    switch (family) {
    case DeviceFamily::Tavri:
        return MakerPaths::tavriInstaller;
    case DeviceFamily::Drovo:
        return MakerPaths::drovoFirmware;
    case DeviceFamily::Quadrel:
        return MakerPaths::quadrelFirmware;
    }
    return MakerPaths::tavriInstaller;
}

// Newest listed file of each area; names are <area>_<YYYY>-<MM>-<DD>.cub.
std::map<std::string, std::string> newestByArea(const std::vector<std::string>& names) {
    // operator[] inserts an empty string the first time an area is seen, and the empty check then
    // keeps the first name for that area.
    std::map<std::string, std::string> newest;
    for (const std::string& name : names) {
        // The area is everything before the last underscore, so "east_alps_2021-03-01.cub" belongs
        // to area "east_alps"; names with no underscore or without a .cub ending are skipped.
        const auto underscore = name.rfind('_');
        if (underscore == std::string::npos || !name.ends_with(".cub"))
            continue;
        std::string& kept = newest[name.substr(0, underscore)];
        // Compares the "_YYYY-MM-DD.cub" suffixes as text, which orders zero-padded dates
        // correctly: "_2021-03-01.cub" beats "_2020-12-31.cub", so the 2021 file is kept.
        if (kept.empty() || kept.substr(kept.rfind('_')) < name.substr(underscore))
            kept = name;
    }
    return newest;
}

}  // namespace

VolumeMaker::VolumeMaker(MakerContent content) : content_(std::move(content)) {}

// Fixed bytes, so the "old" airport hash stays the same across runs; Old writes only its MD5,
// while Legacy writes the archive itself.
std::string VolumeMaker::olderAirportArchive() {
    return AirportArchive::zip({
        {"airports_world.cup",
         "name,code,country,lat,lon,elev,style\r\n\"Old Field\",OLD,WO,4700.000N,01100.000E,500m,2\r\n"},
        {"readme.txt", "Airport database of the Quenmar instruments, 2019 edition.\r\n"},
    });
}

void VolumeMaker::make(const VolumeOptions& options, const fs::path& root) const {
    // Looked up before anything is created, so an unknown model leaves no folder behind.
    const DeviceModel* model = DeviceModel::find(options.model);
    if (!model)
        throw std::invalid_argument("unknown model " + options.model);
    fs::create_directories(root);
    // value_or evaluates its argument first, so the default is computed even when a version was
    // given.
    const std::string version = options.version.value_or(defaultVersion(model->family));

    switch (model->family) {
    case DeviceFamily::Tavri:
        writeFile(root / "TAVRI.nav", tavriInfo(model->code, options.serial));
        if (options.application) {
            VersionResource resource;
            resource.productVersion = version;
            // An empty appName falls back to the same name that the executable file is written
            // under.
            resource.internalName = model->appName.empty() ? "mKivara" : std::string(model->appName);
            resource.productName = std::string(model->name);
            writeFile(root / "2577" / "mKivara.exe", PeImage::executable(resource.bytes()));
        }
        break;
    case DeviceFamily::Drovo:
        writeFile(root / "info.txt",
                  "Drovo variometer\r\nHardware rev C\r\nBootloader v1.05\r\nApplication v" + version + "\r\n");
        writeFile(root / "drqconfig.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<drq>\n  <drovo1>\n    <serial>" +
                      std::to_string(options.serial) +
                      "</serial>\n    <pilot>Sim Pilot</pilot>\n    <units>metric</units>\n"
                      "  </drovo1>\n</drq>\n");
        break;
    case DeviceFamily::Quadrel: {
        // ordered_json keeps the keys in the order listed here instead of sorting them, and
        // dump(2) indents by two spaces.
        const nlohmann::ordered_json info = {
            {"Device name", "Quadrel"},
            {"Firmware version", version},
            {"Serial number", options.serial},
            {"Hardware version", "2"},
        };
        writeFile(root / "system" / "deviceInfo.fcf", info.dump(2) + "\n");
        break;
    }
    }
    writeIdentityFiles(*model, options, root);
    writeAirports(options, root);
    writeAirspaces(*model, options, root);
    writeInstaller(*model, options, root);
    writeFlights(*model, options, root);
}

void VolumeMaker::writeIdentityFiles(const DeviceModel& model, const VolumeOptions& options,
                                     const fs::path& root) const {
    if (!options.identity)
        return;
    // The default key depends only on the model key and the serial, so the same pair always gives
    // the same key; the credential below is derived from whichever key is used.
    const std::string key = options.deviceKey.value_or(DeviceIdentity::keyFor(model.key, options.serial));
    writeFile(root / DeviceIdentity::keyFile, key + "\n");
    writeFile(root / DeviceIdentity::credentialFile, DeviceIdentity::credentialFor(key));
}

void VolumeMaker::writeAirports(const VolumeOptions& options, const fs::path& root) const {
    switch (options.airports) {
    case VolumeOptions::Airports::None:
        return;
    case VolumeOptions::Airports::Current:
        // Only the MD5 hex of an archive built from the current content is written, not the
        // archive, so the volume looks up to date exactly when the served content hashes the same.
        writeFile(root / airportFolder / "airports.hash", Digest::md5Hex(AirportArchive::zip(content_.airportEntries)));
        return;
    case VolumeOptions::Airports::Old:
        writeFile(root / airportFolder / "airports.hash", Digest::md5Hex(olderAirportArchive()));
        return;
    case VolumeOptions::Airports::Legacy:
        writeFile(root / airportFolder / "airports.zip", olderAirportArchive());
        return;
    }
}

void VolumeMaker::writeAirspaces(const DeviceModel& model, const VolumeOptions& options, const fs::path& root) const {
    // The folder and the list are picked before the early return, but they are used only for the
    // families that pass it; DeviceFamily::Quadrel never gets airspaces.
    const bool drovo = model.family == DeviceFamily::Drovo;
    const fs::path folder = drovo ? fs::path("airspaces") : airportFolder / "Kivara Cloud";
    const auto& list = drovo ? content_.drovoAirspaces : content_.tavriAirspaces;
    if (options.airspaces == VolumeOptions::Airspaces::None || model.family == DeviceFamily::Quadrel)
        return;
    for (const auto& [area, name] : newestByArea(list)) {
        // Old writes one file per area under a fixed early date instead of the newest name: area
        // "alps" gets "alps_2020-01-01.cub" with catalog bytes.
        if (options.airspaces != VolumeOptions::Airspaces::Current) {
            writeFile(root / folder / (area + "_2020-01-01.cub"), AirspaceCatalog::file(area + "_2020-01-01.cub"));
            continue;
        }
        const auto given = content_.airspaceFiles.find(name);
        // Bytes given in the content for that exact name win; any other name gets
        // catalog-generated bytes.
        writeFile(root / folder / name,
                  given != content_.airspaceFiles.end() ? given->second.bytesFor(name) : AirspaceCatalog::file(name));
    }
}

void VolumeMaker::writeInstaller(const DeviceModel& model, const VolumeOptions& options, const fs::path& root) const {
    if (options.installer == VolumeOptions::Installer::None)
        return;
    // Nothing is written when the content has no download at the family's path, whatever the
    // option says.
    const std::string remote(installerPath(model.family));
    const auto found = content_.downloads.find(remote);
    if (found == content_.downloads.end())
        return;
    std::string bytes = found->second.bytesFor(remote);
    // Partial keeps the first half, rounded down: 1001 bytes become 500.
    if (options.installer == VolumeOptions::Installer::Partial)
        bytes.resize(bytes.size() / 2);
    // The part after the last '/'; a path with no '/' makes rfind return npos, npos + 1 wraps to
    // 0, and the whole path is used.
    const fs::path name = remote.substr(remote.rfind('/') + 1);
    writeFile(model.family == DeviceFamily::Quadrel ? root / "update" / name : root / name, bytes);
}

void VolumeMaker::writeFlights(const DeviceModel& model, const VolumeOptions& options, const fs::path& root) const {
    // Only the folder's capitalisation depends on the family; zero or a negative count writes no
    // logs and creates no folder.
    const fs::path folder = root / (model.family == DeviceFamily::Drovo ? "flights" : "Flights");
    if (options.flights > 0)
        fs::create_directories(folder);
    for (int index = 0; index < options.flights; ++index)
        writeFile(folder / FlightLog::fileName(options.serial, index), FlightLog::igc(options.serial, index));
}

}  // namespace quenmar::sim
