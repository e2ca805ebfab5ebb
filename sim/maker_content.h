#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quenmar::sim {

// A file on the download server: deterministic bytes of a chosen size, given bytes
// (small files), or a file on disk served as it is (which must not shrink while
// the simulator runs).
struct RemoteFile {
    std::size_t size = 16384;
    std::uint32_t seed = 0;  // 0: derived from the path
    std::optional<std::string> bytes;
    std::optional<std::filesystem::path> path = std::nullopt;

    // The whole content; a file on disk is read.
    std::string bytesFor(std::string_view path) const;
    // Its length in bytes.
    std::uint64_t length() const;
};

struct NewsItem {
    std::string title;
    std::string link;  // a path is taken as one on the web server
    std::string description;
    std::string pubDate;  // RFC 822, as RSS has it
};

// An entry of the airport archive; a name ending in "/" is a folder.
struct ArchiveEntry {
    std::string name;
    std::string content;
};

// What the maker publishes. Tests change it through State::updateContent; the
// servers render their documents from it on every request.
struct MakerContent {
    std::map<std::string, std::string> versions;  // version key -> version text
    std::map<std::string, RemoteFile> downloads;  // path on the download server -> file
    std::vector<ArchiveEntry> airportEntries;
    std::vector<std::string> tavriAirspaces;  // lines of the Tavri-family list
    std::vector<std::string> drovoAirspaces;  // lines of the Drovo list
    // Listed airspace files by name (a seed of 0 derives from the name), served in place of
    // the small file made from the name.
    std::map<std::string, RemoteFile> airspaceFiles;
    std::vector<NewsItem> news;
    // The support mail configuration, served enciphered; a null "url" or "port"
    // is filled in with the simulator's SMTP server when it starts.
    nlohmann::ordered_json mailConfiguration;
    std::optional<nlohmann::ordered_json> uriStore;  // absent: the six addresses on the simulator

    static MakerContent defaults();
};

}  // namespace quenmar::sim
