/*
 * Supplies the default content that the simulated maker servers publish, and how a RemoteFile
 * yields its bytes and length. A RemoteFile takes its content from a file on disk when path is
 * set, otherwise from its given bytes, otherwise from deterministic bytes of the chosen size.
 * Those generated bytes are seeded from the requested path when seed is 0. defaults() fills the
 * version keys, the download files keyed by MakerPaths, an airport archive of generated tables,
 * the two airspace lists, the news items and the mail configuration.
 */
#include "sim/maker_content.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sim/deterministic_bytes.h"
#include "sim/maker_paths.h"

namespace quenmar::sim {

namespace {

// Builds a header row plus `rows` CRLF-ended data rows, each value derived only from the row
// index, so equal arguments always give equal text. Example for i=3: minutes 21 gives latitude
// "4731.000N", 11+3%5=14 gives "01430.000E", elevation 439m, runway direction 120, length 630m and
// frequency "123.115".
std::string airportTable(std::string_view country, int rows) {
    std::string text = "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n";
    for (int i = 1; i <= rows; ++i) {
        const int minutes = (i * 7) % 60;
        text += "\"" + std::string(country) + " Field " + std::to_string(i) + "\",";
        text += std::string(country) + std::to_string(100 + i) + "," + std::string(country) + ",";
        text += "47" + std::to_string(10 + minutes) + ".000N,0" + std::to_string(11 + i % 5) + "30.000E,";
        text += std::to_string(400 + 13 * i) + "m,2," + std::to_string((i * 40) % 360) + ",";
        text += std::to_string(600 + 10 * i) + "m,123." + std::to_string(100 + i * 5) + ",\"grass\"\r\n";
    }
    return text;
}

}  // namespace

// Precedence is path, then bytes, then generated content. The path argument only matters in the
// generated case, where it supplies the seed when seed is 0. A disk file is read whole on every
// call.
std::string RemoteFile::bytesFor(std::string_view path) const {
    if (this->path) {
        std::ifstream in(*this->path, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened leaves failbit set without eofbit, so it throws rather than
        // returning empty content.
        if (!in.good() && !in.eof())
            throw std::runtime_error("cannot read " + this->path->string());
        return content;
    }
    if (bytes)
        return *bytes;
    return DeterministicBytes::make(seed != 0 ? seed : DeterministicBytes::seedOf(path), size);
}

// Follows the same precedence as bytesFor, so the reported length matches the bytes served. For a
// disk file it is the size at the time of the call, and std::filesystem::file_size throws if that
// cannot be read.
std::uint64_t RemoteFile::length() const {
    if (path)
        return std::filesystem::file_size(*path);
    return bytes ? bytes->size() : size;
}

MakerContent MakerContent::defaults() {
    MakerContent content;
    content.versions = {
        {"current_version_tavri", "8.05"},    {"current_version_tavriC", "8.05"}, {"current_version_tavriD", "8.05"},
        {"current_version_tavriE", "8.05"},   {"current_version_drovo", "2.32"},  {"current_version_quadrel", "1.24"},
        {"current_version_tavritray", "5.0"},
    };
    // Generated file of the given size with seed 0, so each download's bytes are derived from its
    // path.
    const auto file = [](std::size_t size) { return RemoteFile{size, 0, std::nullopt}; };
    content.downloads = {
        {std::string(MakerPaths::tavriInstaller), file(40000)},
        {std::string(MakerPaths::tavriShellInstaller), file(24676)},
        {std::string(MakerPaths::drovoFirmware), file(30000)},
        {std::string(MakerPaths::quadrelFirmware), file(20000)},
        {std::string(MakerPaths::windowsInstaller), file(50000)},
    };
    // The first entry, ending in "/", is a folder with no content; the tables use fixed country
    // codes and row counts so the archive is identical on every run.
    content.airportEntries = {
        {"Europe/", ""},
        {"Europe/airports_at.cup", airportTable("AT", 12)},
        {"Europe/airports_ch.cup", airportTable("CH", 9)},
        {"Europe/airports_de.cup", airportTable("DE", 20)},
        {"airports_world.cup", airportTable("WO", 30)},
        {"readme.txt", "Airport database of the Quenmar instruments.\r\n"},
    };
    content.tavriAirspaces = {
        "alps_2021-03-01.cub",    "alps_2021-06-01.cub",        "france_2021-04-20.cub",
        "germany_2021-05-15.cub", "switzerland_2021-02-10.cub",
    };
    content.drovoAirspaces = {"alps_2021-06-01.cub", "europe_2021-05-01.cub"};
    content.news = {
        {"Tavri firmware 8.05 released", "/2021/06/tavri-8-05/", "Faster start-up and new airspace warnings.",
         "Tue, 01 Jun 2021 09:00:00 +0000"},
        {"Drovo gets thermal assistant", "/2021/05/drovo-thermal/", "Version 2.32 centres thermals for you.",
         "Mon, 17 May 2021 08:30:00 +0000"},
        {"Season opening workshop", "/2021/04/workshop/", "Meet the team at the spring workshop.",
         "Thu, 22 Apr 2021 12:00:00 +0000"},
    };
    // ordered_json keeps these keys in the order written here when the configuration is
    // serialised.
    content.mailConfiguration = {
        {"url", nullptr},  // null: the simulator's own SMTP server
        {"port", nullptr},
        {"username", "support@quenmar.test"},
        {"password", "sim-mail-password"},
        {"from", "updater@quenmar.test"},
        {"to", nlohmann::ordered_json::array({"support@quenmar.test"})},
        {"logs", nlohmann::ordered_json::array({"main.log"})},
        {"screenshot", false},
    };
    return content;
}

}  // namespace quenmar::sim
